// The page reads and writes these messages as JSPB: positions are field
// numbers, so every case and every field must survive the codec unchanged.

#include <string>

#include "absl/status/statusor.h"
#include "apps/jspb/jspb_format.h"
#include "client/v1/proto/desktop.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"
#include "testing/message_filler_testing.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
using ::google::protobuf::util::MessageDifferencer;

// Serializes with the default JSPB format. On failure it records a non-fatal expectation with the
// status and returns an empty string, so the caller's own comparison also fails instead of the
// test stopping.
std::string Print(const google::protobuf::Message& message) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(message);
  EXPECT_TRUE(text.ok()) << text.status();
  return text.ok() ? *text : std::string();
}

// Builds the run of leading nulls that puts a value at JSPB array position N, which holds field
// number N. For example, Nulls(2) is "null,null,", so a field numbered 3 follows it.
std::string Nulls(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "null,";
  return out;
}

TEST(DesktopRequestJspbTest, EveryCaseRoundTripsEmptyAndFull) {
  const google::protobuf::OneofDescriptor* oneof =
      cv1::DesktopRequest::descriptor()->oneof_decl(0);
  // Pins the case count, so adding or removing a case fails here before the loop walks a different
  // set.
  ASSERT_EQ(oneof->field_count(), 32);
  for (int i = 0; i < oneof->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = oneof->field(i);
    for (bool full : {false, true}) {
      SCOPED_TRACE(field->name() + (full ? " full" : " empty"));
      cv1::DesktopRequest request;
      google::protobuf::Message* member =
          request.GetReflection()->MutableMessage(&request, field);
      if (full) orrendel::kestrune::testing::FillEveryField(member);

      // For launch_game_request (number 2) the empty form is "[null,[]]": one null, then the empty
      // member at position 2.
      const std::string text = Print(request);
      if (!full) {
        // An empty request message still names the case.
        EXPECT_EQ(text, "[" + Nulls(field->number() - 1) + "[]]");
      }
      cv1::DesktopRequest parsed;
      ASSERT_TRUE(apps::jspb::DefaultJspbFormat().Parse(text, &parsed)) << text;
      // The generated case enum uses field numbers as its values, so comparing it as an int with
      // the field number checks the selected case and not just equal contents.
      EXPECT_EQ(static_cast<int>(parsed.request_case()), field->number());
      EXPECT_TRUE(MessageDifferencer::Equals(request, parsed))
          << text << "\n"
          << parsed.DebugString();
    }
  }
}

TEST(DesktopRequestJspbTest, PageTextsByPosition) {
  struct Case {
    const char* text;
    const char* expected;  // text format of the parsed request
  };
  // Each text puts the member at index number-1 of the outer array and its fields at their own
  // numbers. The first is install_game_request (1) with platform at position 5, where 2 parses as
  // PLATFORM_PC; the false and "" at positions 2 and 3 are zero values, so they match unset
  // fields. The second has 19 nulls before confirm_account_switch_request (20), whose 1 reads as
  // true, and the third has 26 before create_shortcuts_request (27). The last uses an object keyed
  // by field number instead of leading nulls.
  const Case cases[] = {
      {"[[\"com.example\",false,\"\",null,2]]",
       "install_game_request { package_name: \"com.example\" platform: "
       "PLATFORM_PC }"},
      {"[null,null,null,null,null,null,null,null,null,null,null,null,null,"
       "null,null,null,null,null,null,[1]]",
       "confirm_account_switch_request { confirmed: true }"},
      {"[null,null,null,null,null,null,null,null,null,null,null,null,null,"
       "null,null,null,null,null,null,null,null,null,null,null,null,null,"
       "[\"p\",\"t\",[1,2]]]",
       "create_shortcuts_request { package_name: \"p\" title: \"t\" "
       "shortcut_type: SHORTCUT_TYPE_START_MENU shortcut_type: "
       "SHORTCUT_TYPE_DESKTOP }"},
      // item_type (3) sits at its number's position although declared second.
      {"[{\"34\":[\"i\",\"o\",2]}]",
       "launch_purchase_request { item_id: \"i\" item_type: 2 offer_id: \"o\" "
       "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cv1::DesktopRequest parsed;
    ASSERT_TRUE(apps::jspb::DefaultJspbFormat().Parse(c.text, &parsed));
    cv1::DesktopRequest expected;
    ASSERT_TRUE(
        google::protobuf::TextFormat::ParseFromString(c.expected, &expected));
    // MessageDifferencer compares field by field, so a value that lands in the wrong field fails
    // even when the texts look alike.
    EXPECT_TRUE(MessageDifferencer::Equals(parsed, expected))
        << parsed.ShortDebugString();
  }
}

TEST(DesktopRequestJspbTest, ExplicitPresenceSurvives) {
  cv1::DesktopRequest request;
  // install_volume_id has explicit presence, so an empty string still makes it present. Its number
  // is 11, which gives ten nulls before the "" in the expected text.
  request.mutable_install_game_request()->set_install_volume_id("");
  const std::string text = Print(request);
  EXPECT_EQ(text, "[[" + Nulls(10) + "\"\"]]");
  cv1::DesktopRequest parsed;
  ASSERT_TRUE(apps::jspb::DefaultJspbFormat().Parse(text, &parsed));
  // A parser that dropped the empty string as a default value would fail here.
  EXPECT_TRUE(parsed.install_game_request().has_install_volume_id());
}

TEST(SnapshotMemoryResponseJspbTest, PrintsCountersByPosition) {
  cv1::SnapshotMemoryResponse response;
  // 17179869184 is 2^34 and 1ull << 40 is 1099511627776, both past 32 bits. These fields carry the
  // INT52 jstype option, and the expected text holds them as bare JSON numbers, not quoted
  // strings.
  response.set_total_system_memory_bytes(17179869184u);
  cv1::ProcessSnapshot* failed = response.add_process_snapshot();
  failed->set_process_id(7);
  failed->set_error_code(5);
  cv1::ProcessSnapshot* read = response.add_process_snapshot();
  read->set_process_id(8);
  read->mutable_process_memory_counters_ex()->set_page_fault_count(1);
  read->mutable_process_memory_counters_ex()->set_private_usage(1ull << 40);
  // Each process_snapshot entry is an array by position. [7,5] has only process_id and error_code.
  // The second leaves error_code null and puts the counters at position 3, where page_fault_count
  // (1) is followed by eight nulls before private_usage at position 10.
  EXPECT_EQ(Print(response),
            "[17179869184,[[7,5],[8,null,[1," + Nulls(8) + "1099511627776]]]]");

  cv1::SnapshotMemoryResponse zero;
  // Zero is still written, as [0], because the field has explicit presence; the unset message
  // below prints as [].
  zero.set_total_system_memory_bytes(0);
  EXPECT_EQ(Print(zero), "[0]");
  EXPECT_EQ(Print(cv1::SnapshotMemoryResponse()), "[]");
}

}  // namespace
