/*
 * Checks the local state messages at the byte level: which zero values are written, and how
 * presence, maps, unknown fields and unsigned 64-bit values encode. It also checks that enum and
 * UTF-8 rules hold on parse. Encoding tests compare SerializeAsString, or Wire for the map
 * ordering case, printed by Hex against fixed byte strings, and build their inputs with FromHex.
 * The last test feeds malformed and randomly mutated bytes to the parsers. It only requires that
 * each parse either fails or yields a message that serializes and parses again.
 */
#include <cstdint>
#include <random>
#include <string>

#include "client/v1/proto/local_state.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/shared.pb.h"
#include "storage/pelmark/annotations/proto/semantic_annotations.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;
using ::orrendel::kestrune::testing::Wire;

TEST(SystemCompatibilityInfoTest, OptionalZerosAreWrittenPlainZerosAreNot) {
  cv1::SystemCompatibilityInfo info;
  info.set_machine_tier(cv1::SystemCompatibilityInfo::TIER_UNKNOWN);
  info.set_supports_houdini(false);
  info.set_has_enough_ram(false);
  info.set_supports_vulkan(false);
  // Only machine_tier (3, tag 18) and supports_houdini (8, tag 40) have explicit presence, so
  // their zeros are written while has_enough_ram and supports_vulkan at false are not.
  EXPECT_EQ(Hex(info.SerializeAsString()), "18 00 40 00");

  info.clear_machine_tier();
  info.clear_supports_houdini();
  // Clearing drops presence, so nothing is left to write.
  EXPECT_EQ(info.SerializeAsString(), "");

  info.set_cpu_manufacturer(
      cv1::SystemCompatibilityInfo::CPU_MANUFACTURER_UNKNOWN);
  info.mutable_virtualization_info();
  info.set_machine_tier(cv1::SystemCompatibilityInfo::GOLD);
  // Output follows number order, not the order the fields were set. machine_tier GOLD is the
  // varint of 300 (ac 02), the created but empty virtualization_info (10) is 52 00, and
  // cpu_manufacturer (12) is written at 0 because it has presence.
  EXPECT_EQ(Hex(info.SerializeAsString()), "18 ac 02 52 00 60 00");
}

TEST(SystemCompatibilityInfoTest, FullMessage) {
  cv1::SystemCompatibilityInfo info;
  info.mutable_emulator_info()->set_initialization_progress(50);
  info.mutable_hypervisor_info()->set_state(
      cv1::HypervisorInfo::ENABLED_TERVIX);
  info.set_machine_tier(cv1::SystemCompatibilityInfo::DIAMOND);
  info.set_has_enough_cpu_cores(true);
  info.set_has_enough_ram(true);
  info.set_supports_vulkan(true);
  info.set_supports_houdini(true);
  cv1::SystemCompatibilityInfo::GpuDriverUpdateNudge* nudge =
      info.mutable_gpu_driver_update_nudge();
  nudge->set_gpu_vendor("");
  nudge->set_gpu_driver_nudge_type(
      cv1::SystemCompatibilityInfo::GpuDriverUpdateNudge::
          GPU_DRIVER_NUDGE_TYPE_BLOCKS_VULKAN);
  info.mutable_virtualization_info()->set_state(
      cv1::VirtualizationInfo::VIRTUALIZATION_STATE_ENABLED);
  info.set_cpu_manufacturer(cv1::SystemCompatibilityInfo::CPU_MANUFACTURER_AMD);
  // Tags decode as number << 3 | wire type. machine_tier DIAMOND is 400 (90 03), and
  // has_enough_cpu_cores, has_enough_ram, supports_vulkan and supports_houdini are fields 4, 5, 7
  // and 8. The nudge (9) keeps its empty gpu_vendor (0a 00) next to nudge type 1 in its field 5.
  // Field 6 is not set.
  EXPECT_EQ(Hex(info.SerializeAsString()),
            "0a 02 18 32 12 02 08 06 18 90 03 20 01 28 01 38 01 40 01 "
            "4a 04 0a 00 28 01 52 02 08 01 60 02");
  // Number 11 must stay reserved.
  EXPECT_TRUE(cv1::SystemCompatibilityInfo::descriptor()->IsReservedNumber(11));
}

TEST(LocalStateTest, AbsentPartsReadAsDefaults) {
  const cv1::LocalState state;
  // A submessage that was never set reads as default values, and reading it does not set it, so
  // the state still serializes to nothing at the end.
  EXPECT_EQ(state.accounts_info().num_onboarded_accounts(), 0);
  EXPECT_EQ(state.system_compatibility_info().machine_tier(),
            cv1::SystemCompatibilityInfo::TIER_UNKNOWN);
  EXPECT_FALSE(state.system_compatibility_info().supports_vulkan());
  EXPECT_FALSE(state.system_compatibility_info().supports_houdini());
  EXPECT_EQ(state.local_experiment_info().features().features_size(), 0);
  EXPECT_EQ(state.device_id_info().pc_id(), "");
  EXPECT_EQ(state.SerializeAsString(), "");
}

TEST(LocalStateTest, UnknownFieldsSurviveMerge) {
  // selvane_device_info { device_id: "d" }, then field 99 = 7.
  const std::string bytes = FromHex("12 03 0a 01 64 98 06 07");
  cv1::LocalState received;
  // Field 99 is not in the schema, so parsing keeps it as an unknown field.
  ASSERT_TRUE(received.ParseFromString(bytes));
  cv1::LocalState forwarded;
  // MergeFrom carries unknown fields over, so the forwarded bytes end with 98 06 07 exactly as
  // received.
  forwarded.MergeFrom(received);
  EXPECT_EQ(Hex(forwarded.SerializeAsString()), Hex(bytes));
}

TEST(LocalGameTest, InstallationSizeAboveInt64Range) {
  cv1::LocalGame game;
  // 2^63 + 5 does not fit in int64. As a uint64 it takes all ten varint bytes: 85 holds the low
  // bits plus the continuation bit, and the final 01 holds bit 63.
  game.set_installation_size_bytes((uint64_t{1} << 63) + 5);
  const std::string bytes = game.SerializeAsString();
  EXPECT_EQ(Hex(bytes), "38 85 80 80 80 80 80 80 80 80 01");
  cv1::LocalGame parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.installation_size_bytes(), (uint64_t{1} << 63) + 5);

  cv1::LocalGame zero;
  zero.set_installation_size_bytes(0);
  // The field is written at zero, so installation_size_bytes has explicit presence.
  EXPECT_EQ(Hex(zero.SerializeAsString()), "38 00");
}

TEST(LifecycleTest, StatesIncludingUnknownOnes) {
  cv1::Lifecycle lifecycle;
  // 0d is 13, the number of STOPPING.
  ASSERT_TRUE(lifecycle.ParseFromString(FromHex("08 0d")));
  EXPECT_EQ(lifecycle.state(), cv1::Lifecycle::STOPPING);
  ASSERT_TRUE(lifecycle.ParseFromString(FromHex("08 63")));
  // 99 is not a declared state, yet it stays in the field and is written back as 08 63.
  EXPECT_EQ(static_cast<int>(lifecycle.state()), 99);
  EXPECT_EQ(Hex(lifecycle.SerializeAsString()), "08 63");

  // STOPPING is declared between RUNNING and PENDING.
  const google::protobuf::EnumDescriptor* states =
      cv1::Lifecycle::LifecycleState_descriptor();
  // Indexes follow declaration order, so STOPPING at index 7 pins where it sits among the values.
  ASSERT_EQ(states->value_count(), 14);
  EXPECT_EQ(states->value(6)->name(), "RUNNING");
  EXPECT_EQ(states->value(7)->name(), "STOPPING");
  EXPECT_EQ(states->value(8)->name(), "PENDING");
}

TEST(LibraryStateTest, DeterministicOutputOrdersEntriesByKey) {
  cv1::LibraryState state;
  (*state.mutable_libraries())["b"].set_state_version(2);
  (*state.mutable_libraries())["a"].set_state_version(1);
  state.set_state_version(3);
  // Each entry is a field 1 submessage: the key "a" or "b" is in its field 1 and the value message
  // in its field 2, whose state_version is field 2. "a" comes first although "b" was inserted
  // first, and the outer state_version 3 follows as 10 03.
  EXPECT_EQ(Hex(Wire(state)),
            "0a 07 0a 01 61 12 02 10 01 "
            "0a 07 0a 01 62 12 02 10 02 "
            "10 03");

  cv1::LibraryState parsed;
  // Parsing the plain serialization checks the entries by key only, which does not depend on their
  // order.
  ASSERT_TRUE(parsed.ParseFromString(state.SerializeAsString()));
  EXPECT_EQ(parsed.libraries().at("a").state_version(), 1);
  EXPECT_EQ(parsed.libraries().at("b").state_version(), 2);
}

TEST(LocalStateSchemaTest, SmallGoldens) {
  cv1::SystemPerformanceInfo performance;
  performance.set_encoded_performance_characteristics("x");
  // encoded_performance_characteristics is field 6 (tag 32).
  EXPECT_EQ(Hex(performance.SerializeAsString()), "32 01 78");

  cv1::InstallLocation location;
  location.set_drive("C:");
  location.mutable_volume_id()->set_volume_id("v");
  location.set_volume_label("L");
  EXPECT_EQ(Hex(location.SerializeAsString()),
            "0a 02 43 3a 12 03 0a 01 76 1a 01 4c");

  cv1::LocalExperimentInfo experiments;
  experiments.mutable_features();
  experiments.add_static_flag("");
  // The created but empty features still writes 12 00. An empty string in the repeated static_flag
  // (field 5) is also written, as 2a 00.
  EXPECT_EQ(Hex(experiments.SerializeAsString()), "12 00 2a 00");

  cv1::SelvaneDeviceInfo device;
  device.set_device_id("d");
  device.set_kestrune_consistency_token("t");
  EXPECT_EQ(Hex(device.SerializeAsString()), "0a 01 64 1a 01 74");
  // Number 2 on SelvaneDeviceInfo and number 3 on LocalExperimentInfo are reserved, and the bytes
  // above skip them.
  EXPECT_TRUE(cv1::SelvaneDeviceInfo::descriptor()->IsReservedNumber(2));
  EXPECT_TRUE(cv1::LocalExperimentInfo::descriptor()->IsReservedNumber(3));
}

TEST(LocalStateSchemaTest, InvalidUtf8InAStringFailsToParse) {
  // instance_info { instances { email: "\xff" } }
  cv1::LocalState state;
  // Field 8 wraps instances (1), which wraps email (1) holding the byte ff; the nested invalid
  // string fails the whole parse.
  EXPECT_FALSE(state.ParseFromString(FromHex("42 05 0a 03 0a 01 ff")));
  // A map key is a string too.
  cv1::LibraryState library;
  // Here the same shape is a libraries map entry whose key field holds ff.
  EXPECT_FALSE(library.ParseFromString(FromHex("0a 03 0a 01 ff")));
}

TEST(LocalStateSchemaTest, AnnotationsTravelInTheDescriptors) {
  const google::protobuf::FieldDescriptor* unique_id =
      cv1::SystemCompatibilityInfo::GpuDriverUpdateNudge::descriptor()
          ->FindFieldByName("unique_id");
  // unique_id carries two annotations at once. semantic_type says hardware id while field_details
  // lists a software id, and both must stay.
  EXPECT_EQ(unique_id->options().GetExtension(pelmark::semantic_type),
            pelmark::ST_HARDWARE_ID);
  const pelmark::FieldDetails& details =
      unique_id->options().GetExtension(pelmark::field_details);
  ASSERT_EQ(details.semantic_type_size(), 1);
  EXPECT_EQ(details.semantic_type(0), pelmark::ST_SOFTWARE_ID);

  const google::protobuf::FieldDescriptor* label =
      cv1::InstallLocation::descriptor()->FindFieldByName("volume_label");
  EXPECT_EQ(label->options().GetExtension(pelmark::semantic_type),
            pelmark::ST_USER_LABEL);
  // The label is also qualified as public through a separate extension.
  EXPECT_TRUE(label->options().GetExtension(pelmark::qualifier).is_public());
}

// LocalState and LibraryState arrive from another process: any bytes must
// parse or fail cleanly, and a length only claimed by the input must not be
// allocated.
TEST(LocalStateSchemaTest, HostileBytesParseSafely) {
  // Every input must fail for both message types. A byte of 0b is field 1 with the start-group
  // wire type, so the run of 200 keeps opening groups.
  const std::string hostile[] = {
      FromHex("0a ff ff ff ff 0f"),     // local_game claims 4 GiB
      FromHex("5a ff ff ff ff 07 0a"),  // install_locations claims 2 GiB
      FromHex("12 05 0a 01"),           // nested length runs past the end
      FromHex("08 80 80 80 80 80 80 80 80 80 80 01"),  // 11-byte varint
      std::string(200, '\x0b'),  // groups nested past the limit
  };
  for (const std::string& bytes : hostile) {
    cv1::LocalState state;
    EXPECT_FALSE(state.ParseFromString(bytes)) << Hex(bytes);
    cv1::LibraryState library;
    EXPECT_FALSE(library.ParseFromString(bytes)) << Hex(bytes);
  }

  // Mutations of a valid, fully populated state.
  cv1::LocalState seed;
  seed.mutable_selvane_device_info()->set_device_id("device");
  seed.mutable_system_compatibility_info()->set_supports_houdini(false);
  seed.mutable_system_compatibility_info()
      ->mutable_gpu_driver_update_nudge()
      ->set_gpu_name("gpu");
  cv1::Instance* instance = seed.mutable_instance_info()->add_instances();
  instance->set_email("user@example.com");
  instance->mutable_profile()->set_gamer_tag("tag");
  seed.add_install_locations()->mutable_volume_id()->set_volume_id("v");
  const std::string valid = seed.SerializeAsString();
  // A fixed seed makes the 20000 mutations the same on every run, so a failing input can be
  // reproduced.
  std::mt19937 random(42);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes = valid;
    // One to four bytes are overwritten with random values at random positions, possibly hitting
    // the same position twice.
    for (int flips = 1 + random() % 4; flips > 0; --flips) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    // One time in four, the bytes are also cut to a shorter length, possibly zero.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    cv1::LocalState state;
    // A failed parse is an accepted outcome; only a successful one is checked further.
    if (state.ParseFromString(bytes)) {
      // Whatever parsed must serialize and parse again.
      cv1::LocalState again;
      EXPECT_TRUE(again.ParseFromString(state.SerializeAsString()));
    }
  }
}

}  // namespace
