/*
 * Checks ClientContext from the outside, by decoding what GetHeader returns and by reading the log
 * lines it writes. A table of setter sequences runs each sequence on a new context. It builds the
 * expected message from Fresh plus the case's own edits, compares the two in wire form, and
 * matches the "ClientContext: " lines in order. Separate tests cover the padded web-safe base64
 * form, caching until a change, the onboarding getter, and the rule that no captured line shows
 * the consistency token or any header value sent.
 */
#include <functional>
#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "client/common/context/client_context.h"
#include "client/common/testing/log_capture.h"
#include "client/v1/proto/client_context.pb.h"
#include "client/v1/proto/local_state.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_version.h"
#include "shared/v1/proto/shared.pb.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
namespace shared = ::orrendel::kestrune::shared::v1;
using ::testing::ElementsAreArray;
using testing::LogCapture;

// Undoes GetHeader's encoding: web-safe base64 back to wire bytes, then a parse. Failures are
// non-fatal expectations, so a bad value still returns a partly filled or empty message, and the
// caller's comparison then fails with both messages printed.
client::KestruneClientContext Decode(const std::string& value) {
  std::string wire;
  EXPECT_TRUE(absl::WebSafeBase64Unescape(value, &wire)) << value;
  client::KestruneClientContext context;
  EXPECT_TRUE(context.ParseFromString(wire));
  return context;
}

// The message a new context holds, which every table case's expectation starts from. The version
// literal is written out here, so it has to match kClientVersionString.
client::KestruneClientContext Fresh() {
  client::KestruneClientContext context;
  context.set_version_string("26.3.725.2");
  context.set_cef_version_string(CEF_VERSION);
  return context;
}

// Device info as the setter receives it. The id stays a string here; the table cases on odd ids
// show how the context turns it into a number.
client::SelvaneDeviceInfo Device(std::string id, std::string token) {
  client::SelvaneDeviceInfo info;
  info.set_device_id(id);
  info.set_kestrune_consistency_token(token);
  return info;
}

client::DeviceIdInfo Pc(std::string id) {
  client::DeviceIdInfo info;
  info.set_pc_id(id);
  return info;
}

// Keeps the given order, which the context treats as part of the value.
shared::KestruneFeatures Features(
    std::vector<shared::KestruneFeatures::Feature> list) {
  shared::KestruneFeatures features;
  for (auto feature : list) features.add_features(feature);
  return features;
}

// steps drives the context. expect edits a copy of Fresh into the message the header should decode
// to. log lists the prefixed lines in the order they are written; lines without the prefix are
// ignored, so logging from elsewhere does not disturb a case.
struct SetterCase {
  std::string name;
  std::function<void(ClientContext&)> steps;
  std::function<void(client::KestruneClientContext&)> expect;
  std::vector<std::string> log;  // Lines starting "ClientContext: ".
};

class ClientContextTableTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(ClientContextTableTest, HeaderDecodesToExpectedMessageAndLogs) {
  const SetterCase& c = GetParam();
  ClientContext context;
  // Capture starts after construction, so the constructor's lines are not checked. It ends after
  // GetHeader, so GetHeader must write no prefixed line.
  LogCapture log;
  c.steps(context);
  client::KestruneClientContext expected = Fresh();
  c.expect(expected);
  const auto [name, value] = context.GetHeader();
  EXPECT_EQ(name, "Kestrune-Client-Context");
  const client::KestruneClientContext actual = Decode(value);
  // Serialized bytes differ between a field that is present with its default value and one that is
  // absent, for fields that track presence. So this comparison also checks presence, which the
  // Windows id case relies on.
  EXPECT_EQ(actual.SerializeAsString(), expected.SerializeAsString())
      << "actual: " << actual.ShortDebugString()
      << "\nexpected: " << expected.ShortDebugString();
  EXPECT_THAT(log.TextsStartingWith("ClientContext: "),
              ElementsAreArray(c.log));
}

// Each case runs on its own new context. Bool values show in the log as 1 and 0.
const SetterCase kSetterCases[] = {
    {"Fresh", [](ClientContext&) {}, [](client::KestruneClientContext&) {}, {}},
    {"BoolsTrue",
     [](ClientContext& c) {
       c.SetOnboardingRequired(true);
       c.SetSupportsVulkan(true);
       c.SetSupportsHoudini(true);
     },
     [](client::KestruneClientContext& e) {
       e.set_onboarding_required(true);
       e.set_supports_vulkan(true);
       e.set_supports_houdini(true);
     },
     {"ClientContext: Setting onboarding required to 1",
      "ClientContext: Setting supports_vulkan to 1",
      "ClientContext: Setting supports_houdini to 1"}},
    {"VulkanBackToFalseIsAbsentNotFalse",
     [](ClientContext& c) {
       // Going back to false is a change and is logged. The header then carries no supports_vulkan
       // field at all, so the expected message is Fresh untouched.
       c.SetSupportsVulkan(true);
       c.SetSupportsVulkan(false);
     },
     [](client::KestruneClientContext&) {},
     {"ClientContext: Setting supports_vulkan to 1",
      "ClientContext: Setting supports_vulkan to 0"}},
    {"UnchangedValuesLogNothing",
     [](ClientContext& c) {
       // Every value here equals what a new context already holds, including device info with an
       // empty id and token against the empty last device info. So each setter returns without a
       // line.
       c.SetOnboardingRequired(false);
       c.SetSupportsHoudini(false);
       c.SetMachineTier(0);
       c.SetNumOnboardedAccounts(0);
       c.SetEncodedPerformanceCharacteristics("");
       c.SetPcId(Pc(""));
       c.SetFeatures(Features({}));
       c.SetSelvaneDeviceInfo(Device("", ""));
     },
     [](client::KestruneClientContext&) {},
     {}},
    {"DeviceIdAndTokenThenEmpty",
     [](ClientContext& c) {
       // The second call differs from the stored last device info, so it is processed. The empty
       // id fails conversion and is logged, then both the id and the token are cleared, leaving
       // the header as fresh. The token only ever shows as its byte count.
       c.SetSelvaneDeviceInfo(Device("123", "tok"));
       c.SetSelvaneDeviceInfo(Device("", ""));
     },
     [](client::KestruneClientContext&) {},
     {"ClientContext: Received Selvane device info: device_id: \"123\" "
      "kestrune_consistency_token: [3 bytes]",
      "ClientContext: Setting selvane ID.",
      "ClientContext: Setting consistency token.",
      "ClientContext: Received Selvane device info: ",
      "ClientContext: Cannot convert Selvane ID from string to int64.",
      "ClientContext: Clearing Selvane ID.",
      "ClientContext: Clearing consistency token."}},
    {"DeviceIdKept",
     [](ClientContext& c) { c.SetSelvaneDeviceInfo(Device("123", "tok")); },
     [](client::KestruneClientContext& e) {
       // The string id "123" goes out as the number 123; the token goes out as given.
       e.set_selvane_id(123);
       e.set_kestrune_consistency_token("tok");
     },
     {"ClientContext: Received Selvane device info: device_id: \"123\" "
      "kestrune_consistency_token: [3 bytes]",
      "ClientContext: Setting selvane ID.",
      "ClientContext: Setting consistency token."}},
    {"DeviceIdWithTrailingLettersKeepsLeadingDigits",
     [](ClientContext& c) { c.SetSelvaneDeviceInfo(Device("12ab", "")); },
     [](client::KestruneClientContext& e) { e.set_selvane_id(12); },
     {"ClientContext: Received Selvane device info: device_id: \"12ab\"",
      "ClientContext: Cannot convert Selvane ID from string to int64.",
      "ClientContext: Setting selvane ID."}},
    {"DeviceIdWithSpacesAndSign",
     [](ClientContext& c) { c.SetSelvaneDeviceInfo(Device(" -42 ", "")); },
     [](client::KestruneClientContext& e) { e.set_selvane_id(-42); },
     {"ClientContext: Received Selvane device info: device_id: \" -42 \"",
      "ClientContext: Setting selvane ID."}},
    {"DeviceIdOverflowTakesLimit",
     [](ClientContext& c) {
       // Twenty nines exceed the int64 range. The conversion is logged as failing, yet the id is
       // still set, clamped to INT64_MAX, just as "12ab" keeps 12. Surrounding spaces and a sign,
       // as in " -42 ", convert with no failure line.
       c.SetSelvaneDeviceInfo(Device("99999999999999999999", ""));
     },
     [](client::KestruneClientContext& e) { e.set_selvane_id(INT64_MAX); },
     {"ClientContext: Received Selvane device info: device_id: "
      "\"99999999999999999999\"",
      "ClientContext: Cannot convert Selvane ID from string to int64.",
      "ClientContext: Setting selvane ID."}},
    {"RepeatedDeviceInfoIsIgnored",
     [](ClientContext& c) {
       // The second, identical call matches the stored last device info and is dropped before any
       // logging. Only the first call's three lines appear.
       c.SetSelvaneDeviceInfo(Device("7", "t"));
       c.SetSelvaneDeviceInfo(Device("7", "t"));
     },
     [](client::KestruneClientContext& e) {
       e.set_selvane_id(7);
       e.set_kestrune_consistency_token("t");
     },
     {"ClientContext: Received Selvane device info: device_id: \"7\" "
      "kestrune_consistency_token: [1 bytes]",
      "ClientContext: Setting selvane ID.",
      "ClientContext: Setting consistency token."}},
    {"PcIdSetAndCleared",
     [](ClientContext& c) {
       // Every call logs the id it received. An empty id clears the field and a later id sets it
       // again, so only pc-2 remains.
       c.SetPcId(Pc("pc-1"));
       c.SetPcId(Pc(""));
       c.SetPcId(Pc("pc-2"));
     },
     [](client::KestruneClientContext& e) { e.set_pc_id("pc-2"); },
     {"ClientContext: Received PC ID: pc-1", "ClientContext: Setting PC ID.",
      "ClientContext: Received PC ID: ", "ClientContext: Clearing PC ID.",
      "ClientContext: Received PC ID: pc-2", "ClientContext: Setting PC ID."}},
    {"NumbersAndText",
     [](ClientContext& c) {
       // The tier number is stored as given; 300 decodes as MACHINE_TIER_GOLD.
       c.SetMachineTier(300);
       c.SetNumOnboardedAccounts(2);
       c.SetEncodedPerformanceCharacteristics("perf");
     },
     [](client::KestruneClientContext& e) {
       e.set_machine_tier(client::MACHINE_TIER_GOLD);
       e.set_num_onboarded_accounts(2);
       e.set_encoded_performance_characteristics("perf");
     },
     {"ClientContext: Setting machine_tier to 300",
      "ClientContext: Setting num_onboarded_accounts to 2",
      "ClientContext: Setting encoded_performance_characteristics to perf"}},
    {"UnknownMachineTierCountsAsUnknown",
     [](ClientContext& c) {
       // 250 is no known tier. It is logged as taken as 0 and stored as 0, which is a change from
       // 200, so it is logged again and leaves the field absent.
       c.SetMachineTier(200);
       c.SetMachineTier(250);
     },
     [](client::KestruneClientContext&) {},
     {"ClientContext: Setting machine_tier to 200",
      "ClientContext: Unknown machine_tier 250 taken as 0",
      "ClientContext: Setting machine_tier to 0"}},
    {"UnknownMachineTierAgainLogsNothing",
     [](ClientContext& c) {
       // An unknown tier that maps to the value already held logs nothing, not even the
       // unknown-tier line. The first 250 on a new context is silent; only the last one, after
       // 200, writes both lines.
       c.SetMachineTier(250);
       c.SetMachineTier(200);
       c.SetMachineTier(250);
     },
     [](client::KestruneClientContext&) {},
     {"ClientContext: Setting machine_tier to 200",
      "ClientContext: Unknown machine_tier 250 taken as 0",
      "ClientContext: Setting machine_tier to 0"}},
    {"UnknownFeaturesAreLeftOut",
     [](ClientContext& c) {
       // 77 is cast in from outside the enumeration. It is left out of the header and counted in
       // the log. The second, identical call logs nothing at all, the unknown count included.
       shared::KestruneFeatures features =
           Features({shared::KestruneFeatures::HOUDINI});
       features.add_features(
           static_cast<shared::KestruneFeatures::Feature>(77));
       c.SetFeatures(features);
       c.SetFeatures(features);
     },
     [](client::KestruneClientContext& e) {
       e.add_features(shared::KestruneFeatures::HOUDINI);
     },
     {"ClientContext: Ignoring 1 unknown features",
      "ClientContext: Setting changed features"}},
    {"WindowsIdEmptyOnFreshChangesNothing",
     [](ClientContext& c) { c.SetKestruneWindowsId(""); },
     [](client::KestruneClientContext&) {},
     {}},
    {"WindowsIdEmptyAfterSetStaysPresent",
     [](ClientContext& c) {
       // Clearing after a value is a change, and the field stays present as an empty string. This
       // differs from the fresh case, where an empty id changes nothing.
       c.SetKestruneWindowsId("win");
       c.SetKestruneWindowsId("");
     },
     [](client::KestruneClientContext& e) { e.set_kestrune_windows_id(""); },
     {"ClientContext: Setting kestrune_windows_id to win",
      "ClientContext: Setting kestrune_windows_id to "}},
    {"FeaturesReorderedCountAsChange",
     [](ClientContext& c) {
       // The same two features in the other order count as a change and are logged. The third call
       // repeats the second exactly and logs nothing. The header keeps the order given last.
       c.SetFeatures(Features({shared::KestruneFeatures::HOUDINI,
                               shared::KestruneFeatures::MULTI_ACCOUNT}));
       c.SetFeatures(Features({shared::KestruneFeatures::MULTI_ACCOUNT,
                               shared::KestruneFeatures::HOUDINI}));
       c.SetFeatures(Features({shared::KestruneFeatures::MULTI_ACCOUNT,
                               shared::KestruneFeatures::HOUDINI}));
     },
     [](client::KestruneClientContext& e) {
       e.add_features(shared::KestruneFeatures::MULTI_ACCOUNT);
       e.add_features(shared::KestruneFeatures::HOUDINI);
     },
     {"ClientContext: Setting changed features",
      "ClientContext: Setting changed features"}},
    {"FeaturesEmptiedClearPresence",
     [](ClientContext& c) {
       // An empty list after a nonempty one is a change; the header then has no features, matching
       // Fresh.
       c.SetFeatures(Features({shared::KestruneFeatures::HOUDINI}));
       c.SetFeatures(Features({}));
     },
     [](client::KestruneClientContext&) {},
     {"ClientContext: Setting changed features",
      "ClientContext: Setting changed features"}},
};

// Test names come from each case's name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Setters, ClientContextTableTest,
                         ::testing::ValuesIn(kSetterCases),
                         [](const ::testing::TestParamInfo<SetterCase>& info) {
                           return info.param.name;
                         });

// Checks the version fields against the literals and CEF_VERSION. The full comparison with Fresh
// then fails if any other field is present at first.
TEST(ClientContextTest, FreshHeaderHoldsOnlyTheVersions) {
  ClientContext context;
  const client::KestruneClientContext decoded =
      Decode(context.GetHeader().second);
  EXPECT_EQ(decoded.version_string(), "26.3.725.2");
  EXPECT_EQ(decoded.cef_version_string(), CEF_VERSION);
  EXPECT_TRUE(absl::StartsWith(decoded.cef_version_string(), "117.1.0"));
  EXPECT_EQ(decoded.ShortDebugString(), Fresh().ShortDebugString());
}

TEST(ClientContextTest, HeaderIsPaddedWebSafeBase64) {
  // Lengths that need one and two padding characters, and bytes that map
  // to "+" and "/" in the standard alphabet.
  for (const std::string text : {"", "a", "ab", "abc", "\xfb\xff\xbf"}) {
    ClientContext context;
    context.SetEncodedPerformanceCharacteristics(text);
    // Pc ids of zero, one and two bytes change the message length, so across the texts the amount
    // of padding varies.
    for (int i = 0; i < 3; ++i) {
      context.SetPcId(Pc(std::string(i, '\xfe')));
      const std::string value = context.GetHeader().second;
      // Padded base64 always has a multiple of four characters, whatever the byte count.
      EXPECT_EQ(value.size() % 4, 0u) << value;
      EXPECT_FALSE(absl::StrContains(value, "+")) << value;
      EXPECT_FALSE(absl::StrContains(value, "/")) << value;
      std::string wire;
      ASSERT_TRUE(absl::WebSafeBase64Unescape(value, &wire));
      std::string expected;
      // Re-encoding the decoded bytes with the standard padded encoder must give the same length,
      // which shows the padding was kept.
      absl::Base64Escape(wire, &expected);
      EXPECT_EQ(expected.size(), value.size());
    }
  }
}

// A setter call with an unchanged value keeps the cached value. A real change makes the next
// GetHeader encode again, and that result must equal a fresh encoding.
TEST(ClientContextTest, HeaderIsCachedUntilAChange) {
  ClientContext context;
  const std::string first = context.GetHeader().second;
  context.SetSupportsVulkan(false);  // Unchanged: the cache stays.
  EXPECT_EQ(context.GetHeader().second, first);
  context.SetSupportsVulkan(true);
  const std::string second = context.GetHeader().second;
  EXPECT_NE(second, first);
  EXPECT_EQ(second, context.EncodeHeaderValueUncached());
  EXPECT_TRUE(Decode(second).supports_vulkan());
}

TEST(ClientContextTest, OnboardingRequiredReadsBack) {
  ClientContext context;
  EXPECT_FALSE(context.onboarding_required());
  context.SetOnboardingRequired(true);
  EXPECT_TRUE(context.onboarding_required());
  context.SetOnboardingRequired(false);
  EXPECT_FALSE(context.onboarding_required());
}

// Neither token may reach a line, including the one replaced by the second call. The decoded
// header must still carry the newest token.
TEST(ClientContextTest, ConsistencyTokenIsNeverLogged) {
  LogCapture log;
  ClientContext context;
  context.SetSelvaneDeviceInfo(Device("5", "CANARY-ctx-91"));
  context.SetSelvaneDeviceInfo(Device("5", "CANARY-ctx-92"));
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  EXPECT_EQ(Decode(context.GetHeader().second).kestrune_consistency_token(),
            "CANARY-ctx-92");
}

// The header carries the token to the front-end, so a page may quote it in
// whatever reaches a line: once the context holds it, no line shows it.
TEST(ClientContextTest, AHeldConsistencyTokenIsMarkedInAnyLine) {
  ClientContext context;
  // The token becomes held once the context stores it. Capture starts after that, so only the
  // test's own line is checked.
  context.SetSelvaneDeviceInfo(Device("5", "CANARY-ctx-held-1"));
  LogCapture log;
  // The token appears both quoted and as a query value; each occurrence is replaced by the marker
  // on its own.
  LOG(INFO) << "frame 'CANARY-ctx-held-1' loads /p?ct=CANARY-ctx-held-1";
  EXPECT_FALSE(log.AnyLineContains("CANARY"));
  EXPECT_TRUE(log.Contains("frame '[redacted]' loads /p?ct=[redacted]"));
}

// The header carries the consistency token in base64, where a search for
// the token's bytes cannot find it, and a page may echo the header it was
// sent; the header it replaced may still be echoed after a change.
TEST(ClientContextTest, TheHeaderSentIsMarkedInAnyLine) {
  ClientContext context;
  context.SetSelvaneDeviceInfo(Device("5", "CANARY-ctx-header-1"));
  const std::string first = context.GetHeader().second;
  // The change gives a second header value, while the first stays held, so both must be masked.
  context.SetSupportsVulkan(true);
  const std::string second = context.GetHeader().second;
  ASSERT_NE(first, second);

  LogCapture log;
  // Each value is logged bare, inside a URL query and fragment, glued to other text, and with its
  // padding escaped as in a URL's user-info.
  for (const std::string& header : {first, second}) {
    LOG(INFO) << header;
    LOG(INFO) << "frame loads https://kestrune.example/p?h=" << header << "#"
              << header;
    LOG(INFO) << "glued" << header << "glued";
    // As a URL's user-info escapes the padding.
    std::string escaped = header;
    absl::StrReplaceAll({{"=", "%3D"}}, &escaped);
    LOG(INFO) << "https://" << escaped << "@kestrune.example/";
  }
  for (const std::string& header : {first, second}) {
    // The value without its padding is the part that identifies the header, so no line may contain
    // it.
    const std::string unpadded =
        header.substr(0, header.find_last_not_of('=') + 1);
    EXPECT_FALSE(log.AnyLineContains(unpadded)) << header;
  }
  // Only the escaped padding is left, which tells nothing.
  std::vector<std::string> expected;
  // A value ends in zero to two "=", so its escaped form keeps that many "%3D" after the marker.
  // That padding is all that may be left of it.
  for (const std::string& header : {first, second}) {
    std::string padding;
    for (size_t i = header.find_last_not_of('=') + 1; i < header.size(); ++i) {
      padding += "%3D";
    }
    expected.insert(
        expected.end(),
        {"[redacted]",
         "frame loads https://kestrune.example/p?h=[redacted]#[redacted]",
         "glued[redacted]glued",
         absl::StrCat("https://[redacted]", padding, "@kestrune.example/")});
  }
  // Lines must match exactly and in order: four per value, the first value's lines before the
  // second's.
  EXPECT_THAT(log.Texts(), ElementsAreArray(expected));
}

}  // namespace
}  // namespace kestrune::desktop
