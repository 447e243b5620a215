/*
 * Checks the generated KestruneEventCode enumeration and its option extensions through protobuf
 * reflection. Every test reads the enum descriptor via Codes(), and reads per-value options via
 * OptionsOf() or value(i)->options(). The tests then compare counts, names, numbers, reserved
 * ranges, declaration order, flag extensions and description texts against fixed expectations. The
 * last test builds a throwaway message type, in a child descriptor pool, that uses the enumeration
 * as a field type, and checks how parsing treats numbers the enumeration does not declare. The
 * tests share no state beyond the generated descriptor pool.
 */
#include <memory>
#include <set>
#include <string>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/dynamic_message.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"

namespace kestrune::logging {
namespace {

using ::google::protobuf::DescriptorPool;
using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::EnumValueDescriptor;
using ::google::protobuf::EnumValueOptions;

// The descriptor comes from the generated pool, so all tests see the same registered enumeration.
const EnumDescriptor* Codes() { return KestruneEventCode_descriptor(); }

// Looks a value up by number. An undeclared number records a non-fatal failure and yields the
// default options, whose extensions read as unset (false or empty), so the calling test keeps
// running instead of dereferencing null.
const EnumValueOptions& OptionsOf(int number) {
  const EnumValueDescriptor* value = Codes()->FindValueByNumber(number);
  if (value == nullptr) {
    ADD_FAILURE() << "no value " << number;
    return EnumValueOptions::default_instance();
  }
  return value->options();
}

TEST(EventCodesTest, RegisteredWithItsOptionExtensions) {
  const DescriptorPool* pool = DescriptorPool::generated_pool();
  // The path must match the name the file was registered under; the dependency in
  // ClosedInAMessageField relies on the same name.
  EXPECT_NE(pool->FindFileByName("logging/event_codes.proto"), nullptr);
  // Each extension of EnumValueOptions is looked up by field number and must carry the expected
  // fully qualified name, so renumbering or renaming one fails here.
  const struct {
    int number;
    const char* name;
  } extensions[] = {{320991228, "kestrune.logging.description"},
                    {356980671, "kestrune.logging.histogram"},
                    {356983357, "kestrune.logging.metric"},
                    {435656701, "kestrune.logging.summarized"}};
  for (const auto& e : extensions) {
    const auto* ext =
        pool->FindExtensionByNumber(EnumValueOptions::descriptor(), e.number);
    // ASSERT leaves the test on a missing extension, so full_name() is never called on null.
    ASSERT_NE(ext, nullptr) << e.name;
    EXPECT_EQ(ext->full_name(), e.name);
  }
}

TEST(EventCodesTest, CountAndBounds) {
  // The count includes UNKNOWN_EVENT_CODE, which must be declared first with number 0.
  EXPECT_EQ(Codes()->value_count(), 615);
  EXPECT_EQ(Codes()->value(0)->name(), "UNKNOWN_EVENT_CODE");
  EXPECT_EQ(Codes()->value(0)->number(), 0);
  // The generated MIN and MAX follow the smallest and largest numbers, not declaration order; here
  // MAX is 80043.
  EXPECT_EQ(KestruneEventCode_MIN, UNKNOWN_EVENT_CODE);
  EXPECT_EQ(KestruneEventCode_MAX,
            INSTALLER_STARTUP_MIRRATH_INITIALIZATION_RESULT);
  EXPECT_EQ(INSTALLER_STARTUP_MIRRATH_INITIALIZATION_RESULT, 80043);
  // Inserting every number into a set collapses duplicates, so two values sharing a number would
  // leave fewer than 615 entries.
  std::set<int> numbers;
  for (int i = 0; i < Codes()->value_count(); ++i) {
    numbers.insert(Codes()->value(i)->number());
  }
  EXPECT_EQ(numbers.size(), 615u) << "numbers must be distinct";
}

TEST(EventCodesTest, SpotValues) {
  const struct {
    int number;
    const char* name;
  } cases[] = {
      {1, "RECORDER_INSTANCE_CREATED"},
      {8, "RECORDER_EXPORT_FAILED_AND_RETRIED_WITH_EMPTY_ACCESS_TOKEN"},
      {10000, "EMULATOR_RESERVED"},
      {10061, "EMULATOR_VCRUNTIME_DLL_COMPATIBLE"},
      {20001, "KLT_RUNNING_TIME"},
      {20015, "KLT_CORVATH_INSTALLER_BROUGHT_TO_FOREGROUND_FAILURE"},
      {30053, "KSV_INSTALL_GAME_DROPPED"},
      {30261, "KSV__DATA_WIPE_REPAIR_REINSTALL_GAMES_CLICKED"},
      {30448, "KSV_PMI_UPDATE_FULL_INSTALL_FAILURE"},
      {40016, "GUEST_EVENT_RATE_LIMIT_EXCEEDED"},
      {50004, "HYPERVISOR_USER_ACCEPTED_RESTART"},
      {70007, "DEVELOPER_EDITION_ACTIVE_FOREGROUND_TIME"},
      {80043, "INSTALLER_STARTUP_MIRRATH_INITIALIZATION_RESULT"},
  };
  // FindValueByNumber returns null for a number no value declares, and the ASSERT reports that
  // number before name() is read.
  for (const auto& c : cases) {
    const EnumValueDescriptor* value = Codes()->FindValueByNumber(c.number);
    ASSERT_NE(value, nullptr) << c.number;
    EXPECT_EQ(value->name(), c.name);
  }
}

TEST(EventCodesTest, ReservedAndFreeNumbers) {
  // Every listed number must sit inside a declared reserved range and also be invalid as a value.
  for (int number :
       {30188, 30189, 30194, 30346, 30417, 30418, 30419, 50001, 50002, 50003}) {
    EXPECT_TRUE(Codes()->IsReservedNumber(number)) << number;
    EXPECT_FALSE(KestruneEventCode_IsValid(number)) << number;
  }
  // reserved_range_count counts range entries of the descriptor, not reserved numbers.
  EXPECT_EQ(Codes()->reserved_range_count(), 10);
  // These numbers are gaps: neither declared nor reserved, yet still invalid.
  for (int number : {30310, 30405}) {
    EXPECT_FALSE(Codes()->IsReservedNumber(number)) << number;
    EXPECT_FALSE(KestruneEventCode_IsValid(number)) << number;
  }
}

// Blocks are declared in rising order except for 30357..30359 (after 30019)
// and 30053 (after 30024).
TEST(EventCodesTest, DeclarationOrder) {
  // index() is the position in declaration order. The lambda dereferences without a null check, so
  // every number passed in must be declared.
  auto index = [](int number) {
    return Codes()->FindValueByNumber(number)->index();
  };
  // Together these pin 30019, 30357, 30358, 30359, 30020 and then 30024, 30053, 30025 as runs of
  // adjacent declarations.
  EXPECT_EQ(index(30357), index(30019) + 1);
  EXPECT_EQ(index(30358), index(30357) + 1);
  EXPECT_EQ(index(30359), index(30358) + 1);
  EXPECT_EQ(index(30020), index(30359) + 1);
  EXPECT_EQ(index(30053), index(30024) + 1);
  EXPECT_EQ(index(30025), index(30053) + 1);

  // A value counts as out of order when its number is below the previous declared one, so each
  // detour flags only the value right after it. 30020 follows 30359 and 30025 follows 30053, while
  // 30357 and 30053 themselves rise.
  std::set<int> out_of_order;
  for (int i = 1; i < Codes()->value_count(); ++i) {
    if (Codes()->value(i)->number() < Codes()->value(i - 1)->number()) {
      out_of_order.insert(Codes()->value(i)->number());
    }
  }
  // Iterating a std::set yields sorted numbers, so ElementsAre checks exactly these two in
  // ascending order.
  EXPECT_THAT(out_of_order, testing::ElementsAre(30020, 30025));
}

TEST(EventCodesTest, FlagOptions) {
  EXPECT_TRUE(OptionsOf(KLT_RUNNING_TIME).GetExtension(metric));
  // An absent bool extension reads as false, so the HasExtension check below is what proves it is
  // left out rather than set to false.
  EXPECT_FALSE(OptionsOf(KLT_RUNNING_TIME).GetExtension(histogram));
  EXPECT_FALSE(OptionsOf(KLT_RUNNING_TIME).HasExtension(histogram));
  EXPECT_TRUE(OptionsOf(EMULATOR_FPS).GetExtension(histogram));
  EXPECT_TRUE(OptionsOf(KSV_PROCESS_CPU_UTILIZATION).GetExtension(summarized));
  EXPECT_TRUE(OptionsOf(KSV_BLUESCREEN_DETECTED).GetExtension(metric));

  int histograms = 0, metrics = 0, summaries = 0;
  for (int i = 0; i < Codes()->value_count(); ++i) {
    const EnumValueOptions& options = Codes()->value(i)->options();
    // Each HasExtension result converts to 0 or 1, so the sum counts how many of the three flags a
    // value carries; at most one is allowed.
    const int flags = options.HasExtension(histogram) +
                      options.HasExtension(metric) +
                      options.HasExtension(summarized);
    EXPECT_LE(flags, 1) << Codes()->value(i)->name();
    // A flag is either true or left out.
    if (options.HasExtension(histogram)) {
      EXPECT_TRUE(options.GetExtension(histogram));
      ++histograms;
    }
    if (options.HasExtension(metric)) {
      EXPECT_TRUE(options.GetExtension(metric));
      ++metrics;
    }
    if (options.HasExtension(summarized)) {
      EXPECT_TRUE(options.GetExtension(summarized));
      ++summaries;
    }
  }
  // The totals fix how many values carry each flag, so adding or removing a flag on any value
  // means changing these numbers with it.
  EXPECT_EQ(histograms, 7);
  EXPECT_EQ(metrics, 64);
  EXPECT_EQ(summaries, 14);
}

TEST(EventCodesTest, Descriptions) {
  std::set<std::string> undescribed;
  for (int i = 0; i < Codes()->value_count(); ++i) {
    const EnumValueOptions& options = Codes()->value(i)->options();
    // Values without the description extension are collected by name; a present description must
    // not be empty.
    if (!options.HasExtension(description)) {
      undescribed.insert(Codes()->value(i)->name());
    } else {
      EXPECT_FALSE(options.GetExtension(description).empty());
    }
  }
  // Only UNKNOWN_EVENT_CODE and the seven reserved placeholder values may lack a description.
  EXPECT_THAT(undescribed,
              testing::UnorderedElementsAre(
                  "UNKNOWN_EVENT_CODE", "EMULATOR_RESERVED", "KLT_RESERVED",
                  "KSV_RESERVED", "GUEST_RESERVED", "HYPERVISOR_RESERVED",
                  "DEVELOPER_EDITION_RESERVED", "INSTALLER_RESERVED"));
  EXPECT_EQ(OptionsOf(KLT_RESERVED).GetExtension(description), "");

  // Adjacent string literals join with nothing between them, so each expected text is one string
  // that must match the option byte for byte.
  EXPECT_EQ(OptionsOf(RECORDER_RATE_LIMIT_EXCEEDED).GetExtension(description),
            "The KestruneRecorder exceeded the limit for the number of events "
            "added to a batch with a given event code. Logged with a "
            "descriptor representing the exceeding event code and an event "
            "count.");
  EXPECT_EQ(OptionsOf(KLT_FIRST_FRAME_LOAD_TIME).GetExtension(description),
            "Millisecond duration between CefLoadHandler::OnLoadStart and "
            "CefLoadHandler::OnLoadEnd for the first navigation.");
  EXPECT_EQ(OptionsOf(KSV_BLUESCREEN_DETECTED).GetExtension(description),
            "This event is logged at startup, indicating that KSV determined "
            "that anew kernel crash (BSOD) occurred in the past.The metric "
            "value is the timestamp that the BSOD occurred in "
            "Unixmilliseconds.Whether crash-detection files were found may "
            "be included as aBlueScreenDetails.");
  EXPECT_EQ(
      OptionsOf(GUEST_TEXTURE_DECOMPRESSION_PIXELS_PER_SECOND)
          .GetExtension(description),
      "Logged periodically. Includes a TextureDetails message and a "
      "Statistics message with aggegrated stats for decompression pixels per "
      "second.");
}

// A message field typed with the enumeration is closed: numbers outside it
// are kept as unknown fields rather than stored as values.
TEST(EventCodesTest, ClosedInAMessageField) {
  // The child pool falls back to the generated pool, so the new file can name event_codes.proto as
  // a dependency without rebuilding it.
  DescriptorPool pool(DescriptorPool::generated_pool());
  google::protobuf::FileDescriptorProto file;
  file.set_name("event_holder.proto");
  file.set_package("test");
  // With no syntax set the file is proto2, so the optional field has presence and its enumeration
  // is closed.
  file.add_dependency("logging/event_codes.proto");
  auto* message = file.add_message_type();
  message->set_name("Holder");
  auto* field = message->add_field();
  field->set_name("event_code");
  field->set_number(1);
  field->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
  field->set_type(google::protobuf::FieldDescriptorProto::TYPE_ENUM);
  // The leading dot makes the type name fully qualified, so it resolves without reference to
  // package test.
  field->set_type_name(".kestrune.logging.KestruneEventCode");
  // BuildFile returns null when a dependency or type name does not resolve.
  ASSERT_NE(pool.BuildFile(file), nullptr);
  const auto* holder = pool.FindMessageTypeByName("test.Holder");
  ASSERT_NE(holder, nullptr);
  // The factory builds messages for descriptors of this pool, which exist only here and not in the
  // generated pool.
  google::protobuf::DynamicMessageFactory factory(&pool);
  const auto* event_code = holder->FindFieldByName("event_code");

  // Declared numbers, including 0, count as known. 30310 is a gap, 30188 is reserved and 80044 is
  // one past the largest declared number.
  const struct {
    int number;
    bool known;
  } cases[] = {{30261, true},  {80043, true},  {30310, false},
               {30188, false}, {80044, false}, {0, true}};
  for (const auto& c : cases) {
    // 0x08 is the tag of field 1 with wire type 0 (varint): (1 << 3) | 0.
    std::string bytes = {0x08};
    // Base-128 varint, low seven bits first, with the high bit marking that more bytes follow. For
    // 30261: 30261 & 0x7F = 53 gives 0xB5, then 236 & 0x7F = 108 gives 0xEC, then 1 gives 0x01.
    // Zero is the single byte 0x00.
    for (uint32_t v = static_cast<uint32_t>(c.number);;) {
      if (v < 0x80) {
        bytes.push_back(static_cast<char>(v));
        break;
      }
      bytes.push_back(static_cast<char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    std::unique_ptr<google::protobuf::Message> m(
        factory.GetPrototype(holder)->New());
    // Parsing succeeds for unknown numbers too; they are kept in the unknown field set instead.
    ASSERT_TRUE(m->ParseFromString(bytes)) << c.number;
    const auto* reflection = m->GetReflection();
    // A known number sets the field and leaves no unknown fields; an unknown one does the
    // opposite.
    EXPECT_EQ(reflection->HasField(*m, event_code), c.known) << c.number;
    EXPECT_EQ(reflection->GetUnknownFields(*m).empty(), c.known) << c.number;
    if (c.known) {
      EXPECT_EQ(reflection->GetEnumValue(*m, event_code), c.number);
    }
    // Re-serializing writes the unknown field back, so the bytes round-trip either way.
    EXPECT_EQ(m->SerializeAsString(), bytes) << c.number;
  }
}

}  // namespace
}  // namespace kestrune::logging
