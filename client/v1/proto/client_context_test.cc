/*
 * Pins the wire form and shape of KestruneClientContext and the MachineTier numbers. The tests
 * check the exact serialized bytes, shown as hex, for set, cleared and repeated fields and for
 * UTF-8 handling. They also check reserved numbers, presence and enum types through the
 * descriptor.
 */
#include <string>

#include "client/v1/proto/client_context.pb.h"
#include "client/v1/proto/machine_tier.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "shared/v1/proto/shared.pb.h"
#include "testing/wire_bytes.h"

namespace {

namespace cv1 = ::orrendel::kestrune::client::v1;
namespace sv1 = ::orrendel::kestrune::shared::v1;
using ::orrendel::kestrune::testing::Hex;

TEST(KestruneClientContextTest, DefaultIsZeroBytes) {
  // With every field unset nothing is written, not even zero defaults.
  EXPECT_EQ(cv1::KestruneClientContext().SerializeAsString(), "");
}

TEST(KestruneClientContextTest, EveryFieldSet) {
  cv1::KestruneClientContext context;
  context.set_version_string("1.2");
  context.set_onboarding_required(true);
  context.set_selvane_id(42);
  context.set_cef_version_string("117");
  context.set_kestrune_consistency_token("t");
  context.set_supports_vulkan(true);
  context.set_supports_houdini(false);
  context.set_encoded_performance_characteristics("e");
  context.set_machine_tier(cv1::MACHINE_TIER_DIAMOND);
  context.set_kestrune_windows_id("w");
  context.set_num_onboarded_accounts(2);
  context.add_features(sv1::KestruneFeatures::HOUDINI);
  context.add_features(sv1::KestruneFeatures::MULTI_ACCOUNT);
  context.set_pc_id("p");
  // Each record starts with the key (number << 3) | wire type. Field 10 as a varint gives 0x50,
  // and 400 = 0x190 becomes 90 03: the low seven bits with the continuation bit set, then 3.
  // Numbers 5 and 11 never appear.
  EXPECT_EQ(Hex(context.SerializeAsString()),
            "0a 03 31 2e 32 "  // 1 version_string
            "10 01 "           // 2 onboarding_required
            "18 2a "           // 3 selvane_id
            "22 03 31 31 37 "  // 4 cef_version_string
            "32 01 74 "        // 6 kestrune_consistency_token
            "38 01 "           // 7 supports_vulkan
            "40 00 "           // 8 supports_houdini, present as false
            "4a 01 65 "        // 9 encoded_performance_characteristics
            "50 90 03 "        // 10 machine_tier 400
            "62 01 77 "        // 12 kestrune_windows_id
            "68 02 "           // 13 num_onboarded_accounts
            "70 01 70 02 "     // 14 features, unpacked
            "7a 01 70");       // 15 pc_id
}

TEST(KestruneClientContextTest, PresenceDecidesWhatIsWritten) {
  cv1::KestruneClientContext context;
  context.set_onboarding_required(false);
  // Presence is explicit, so a false that has been set is written as 10 00, and only clear removes
  // it.
  EXPECT_EQ(Hex(context.SerializeAsString()), "10 00");
  context.clear_onboarding_required();
  EXPECT_EQ(context.SerializeAsString(), "");

  context.set_machine_tier(cv1::MACHINE_TIER_GOLD);
  // GOLD, 300 = 0x12C, is written as ac 02; UNKNOWN (0) is still written once it is set.
  EXPECT_EQ(Hex(context.SerializeAsString()), "50 ac 02");
  context.set_machine_tier(cv1::MACHINE_TIER_UNKNOWN);
  EXPECT_EQ(Hex(context.SerializeAsString()), "50 00");
  context.clear_machine_tier();

  context.set_pc_id("");
  context.set_selvane_id(-1);
  // Fields come out in number order, 3 before 15, whatever order they were set in; -1 takes a
  // ten-byte varint, and the empty string a zero length.
  EXPECT_EQ(Hex(context.SerializeAsString()),
            "18 ff ff ff ff ff ff ff ff ff 01 7a 00");
}

TEST(KestruneClientContextTest, FeaturesAreSeparateRecords) {
  cv1::KestruneClientContext context;
  context.add_features(sv1::KestruneFeatures::HOUDINI);
  context.add_features(sv1::KestruneFeatures::MULTI_ACCOUNT);
  context.add_features(sv1::KestruneFeatures::FEATURE_UNSPECIFIED);
  // The repeated enum is unpacked: each value, even 0, is its own record with key 0x70 = (14 << 3)
  // | 0.
  EXPECT_EQ(Hex(context.SerializeAsString()), "70 01 70 02 70 00");
  EXPECT_FALSE(
      context.GetDescriptor()->FindFieldByName("features")->is_packed());
  context.clear_features();
  EXPECT_EQ(context.SerializeAsString(), "");
}

TEST(KestruneClientContextTest, StringsAreNotCheckedForUtf8) {
  cv1::KestruneClientContext context;
  // Bytes that are not valid UTF-8 are stored, written and parsed back unchanged.
  context.set_version_string("\xff\xfe");
  const std::string bytes = context.SerializeAsString();
  EXPECT_EQ(Hex(bytes), "0a 02 ff fe");
  cv1::KestruneClientContext parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.version_string(), "\xff\xfe");
}

TEST(KestruneClientContextTest, Shape) {
  const google::protobuf::Descriptor* descriptor =
      cv1::KestruneClientContext::descriptor();
  EXPECT_TRUE(descriptor->IsReservedNumber(5));
  EXPECT_TRUE(descriptor->IsReservedNumber(11));
  // Thirteen fields plus reserved 5 and 11 cover numbers 1 to 15.
  EXPECT_EQ(descriptor->field_count(), 13);
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = descriptor->field(i);
    // Repeated fields have no presence, so only the singular ones are checked.
    if (field->is_repeated()) continue;
    EXPECT_TRUE(field->has_presence()) << field->name();
    EXPECT_FALSE(field->has_default_value()) << field->name();
  }
  EXPECT_EQ(descriptor->FindFieldByNumber(10)->enum_type(),
            cv1::MachineTier_descriptor());
  EXPECT_EQ(descriptor->FindFieldByNumber(14)->enum_type(),
            sv1::KestruneFeatures::Feature_descriptor());
}

TEST(MachineTierTest, TiersAreNumberedInHundreds) {
  EXPECT_EQ(cv1::MACHINE_TIER_UNKNOWN, 0);
  EXPECT_EQ(cv1::MACHINE_TIER_UNSUPPORTED, 1);
  EXPECT_EQ(cv1::MACHINE_TIER_SILVER, 200);
  EXPECT_EQ(cv1::MACHINE_TIER_GOLD, 300);
  EXPECT_EQ(cv1::MACHINE_TIER_DIAMOND, 400);
  // Exactly these five values; adding a tier changes this count.
  EXPECT_EQ(cv1::MachineTier_descriptor()->value_count(), 5);
}

}  // namespace
