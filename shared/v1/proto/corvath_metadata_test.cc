/*
 * Pins the protobuf wire format and descriptor shape of CorvathMetadata and its nested
 * installation, launch and uninstallation messages, comparing serialized bytes as hex text from
 * Hex and building input with FromHex. The tests contrast the first-generation detail messages
 * with the Zelk details. In the first-generation messages, requires_elevation has explicit
 * presence, so it is written and merged even when false. In the Zelk details it is a plain bool,
 * dropped at zero. Other tests check that reserved numbers 1 to 4 survive a parse and a
 * reserialize as unknown fields, and that invalid UTF-8 in a string field makes parsing fail, even
 * inside a nested message.
 */
#include <string>

#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/corvath_metadata.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::orrendel::kestrune::testing::FromHex;
using ::orrendel::kestrune::testing::Hex;

TEST(CorvathMetadataTest, EmptyMetadataIsZeroBytes) {
  // A default message has no field present, so proto3 writes nothing and the result equals the
  // empty string.
  EXPECT_EQ(sv1::CorvathMetadata().SerializeAsString(), "");
}

// The first generation writes an explicit false; the Zelk details never do.
TEST(CorvathMetadataTest, FalseElevationWrittenOnlyByTheFirstGeneration) {
  sv1::CorvathMetadata first;
  first.mutable_installation_details()->set_requires_elevation(false);
  first.mutable_uninstallation_details()->set_requires_elevation(false);
  first.mutable_launching_details()->set_requires_elevation(false);
  // Each detail message keeps its explicit false. For example, 2a 02 10 00 is field 5 with a
  // two-byte body holding field 2 set to 0; the launch details carry the flag at field 3, hence 18
  // 00.
  EXPECT_EQ(Hex(first.SerializeAsString()),
            "2a 02 10 00 32 02 10 00 3a 02 18 00");

  sv1::CorvathMetadata zelk;
  sv1::ZelkInstallerDownloadConfig* config =
      zelk.mutable_zelk_details()->mutable_zelk_installer_download_config();
  config->mutable_installation_details()->set_requires_elevation(false);
  config->mutable_launch_details()->set_requires_elevation(false);
  config->mutable_uninstallation_details()->set_requires_elevation(false);
  // The three Zelk sub-messages are still written because they were created, but each body is
  // empty (1a 00, 22 00, 2a 00) because a plain false is skipped. The outer lengths 08 and 06
  // count those bytes: three two-byte entries make 6, plus the 12 06 header makes 8.
  EXPECT_EQ(Hex(zelk.SerializeAsString()), "42 08 12 06 1a 00 22 00 2a 00");
}

TEST(CorvathMetadataTest, FullFirstGenerationMessage) {
  sv1::CorvathMetadata metadata;
  sv1::InstallationDetails* install = metadata.mutable_installation_details();
  install->set_download_url("u");
  install->set_requires_elevation(true);
  // 300 is the varint ac 02: its low seven bits are 44 (0x2c), which with the continuation bit
  // gives 0xac, then 300 >> 7 = 2.
  install->mutable_installation_size()->set_size_in_bytes(300);
  install->mutable_install_registry_location()->set_path("p");
  install->mutable_install_registry_location()->set_value_name("");
  install->set_emulated_game_also_supported(false);
  // The empty value_name still appears as 12 00 and the false flag as 28 00, so both fields have
  // explicit presence.
  EXPECT_EQ(Hex(metadata.SerializeAsString()),
            "2a 13 0a 01 75 10 01 1a 03 08 ac 02 22 05 0a 01 70 12 00 28 00");
}

TEST(CorvathMetadataTest, MergeOfFalseElevationDependsOnPresence) {
  sv1::InstallationDetails first;
  first.set_requires_elevation(true);
  sv1::InstallationDetails first_source;
  first_source.set_requires_elevation(false);
  // MergeFrom copies each field the source marks present, so the explicit false overwrites the
  // target's true.
  first.MergeFrom(first_source);
  EXPECT_FALSE(first.requires_elevation());

  sv1::ZelkInstallationDetails zelk;
  zelk.set_requires_elevation(true);
  sv1::ZelkInstallationDetails zelk_source;
  zelk_source.set_requires_elevation(false);
  // The Zelk flag has no presence, so a false in the source counts as unset and the target keeps
  // true.
  zelk.MergeFrom(zelk_source);
  EXPECT_TRUE(zelk.requires_elevation());
}

TEST(CorvathMetadataTest, ReservedNumbersAreKeptAsUnknownFields) {
  const google::protobuf::Descriptor* descriptor =
      sv1::CorvathMetadata::descriptor();
  for (int number = 1; number <= 4; ++number) {
    EXPECT_TRUE(descriptor->IsReservedNumber(number)) << number;
    EXPECT_EQ(descriptor->FindFieldByNumber(number), nullptr) << number;
  }
  // Fields 1 to 4 are a varint, a one-byte string, a varint and an empty length-delimited field,
  // followed by the known field 5.
  const std::string bytes = FromHex("08 05 12 01 61 18 01 22 00 2a 00");
  sv1::CorvathMetadata metadata;
  ASSERT_TRUE(metadata.ParseFromString(bytes));
  EXPECT_TRUE(metadata.has_installation_details());
  // Each of the four reserved-number entries is kept as its own unknown field rather than dropped.
  EXPECT_EQ(metadata.GetReflection()->GetUnknownFields(metadata).field_count(),
            4);
  // Unknown fields are written back after the known ones.
  EXPECT_EQ(Hex(metadata.SerializeAsString()),
            "2a 00 08 05 12 01 61 18 01 22 00");
}

TEST(CorvathMetadataTest, ZelkRegistryLocationNamesItsPathKey) {
  const google::protobuf::Descriptor* zelk =
      sv1::ZelkWindowsRegistryLocation::descriptor();
  const google::protobuf::Descriptor* first =
      sv1::RegistryLocation::descriptor();
  // Field number 1 is written identically in both messages; only the name attached to it differs.
  EXPECT_EQ(zelk->FindFieldByNumber(1)->name(), "key");
  EXPECT_EQ(first->FindFieldByNumber(1)->name(), "path");
}

TEST(CorvathMetadataTest, InvalidUtf8InAStringFailsToParse) {
  // ZelkLaunchDetails.arguments (plain) and InstallationDetails.download_url
  // (optional) are both checked.
  sv1::ZelkLaunchDetails launch;
  EXPECT_FALSE(launch.ParseFromString(FromHex("1a 01 80")));
  sv1::InstallationDetails install;
  EXPECT_FALSE(install.ParseFromString(FromHex("0a 01 ff")));
  sv1::CorvathMetadata nested;
  // The check also applies inside a nested message: field 5 wraps the same bad download_url.
  EXPECT_FALSE(nested.ParseFromString(FromHex("2a 03 0a 01 ff")));
}

}  // namespace
