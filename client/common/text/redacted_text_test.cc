/*
 * Checks RedactedText on messages from several schemas. Token-named fields print only their byte
 * count at any depth. Unknown fields are left out, and an Any's payload prints only its length.
 * Other strings print UTF-8 as itself, while bytes fields keep octal escapes. A canary string is
 * planted in each credential carrier, so any leak shows up as a plain substring match.
 */
#include "client/common/text/redacted_text.h"

#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/v1/proto/local_state.pb.h"
#include "client/v1/proto/web.pb.h"
#include "google/protobuf/any.pb.h"
#include "google/protobuf/unknown_field_set.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
namespace service = ::orrendel::kestrune::service::v1;

// Its 13 bytes are what produce the "[13 bytes]" in the expected strings below; a canary of
// another length changes them.
constexpr char kCanary[] = "CANARY-7f3a9c";

TEST(RedactedTextTest, TokenFieldsPrintTheirLengthAtEveryDepth) {
  client::WebRequest request;
  client::LocalState* state =
      request.mutable_update_local_state_request()->mutable_local_state();
  state->mutable_selvane_device_info()->set_device_id("123");
  state->mutable_selvane_device_info()->set_kestrune_consistency_token(kCanary);
  // This token sits three messages deep, beside the one above, so both prove the recursive walk
  // registers nested fields.
  state->mutable_local_experiment_info()->set_server_trigger_token("abcd");
  EXPECT_EQ(RedactedText(request),
            "update_local_state_request { local_state { selvane_device_info { "
            "device_id: \"123\" kestrune_consistency_token: [13 bytes] } "
            "local_experiment_info { server_trigger_token: [4 bytes] } } }");
}

TEST(RedactedTextTest, OtherFieldsReadAsTheSingleLineForm) {
  client::DesktopRequest request;
  request.mutable_install_game_request()->set_package_name("com.example.game");
  request.mutable_install_game_request()->set_attempt_free_purchase(true);
  // The first equality holds only because an empty token prints nothing, leaving no field where
  // the output could differ from protobuf's own single-line form.
  request.mutable_install_game_request()->set_acquisition_token("");
  EXPECT_EQ(RedactedText(request), request.ShortDebugString());
  request.mutable_install_game_request()->set_acquisition_token(kCanary);
  EXPECT_EQ(RedactedText(request),
            "install_game_request { package_name: \"com.example.game\" "
            "attempt_free_purchase: true acquisition_token: [13 bytes] }");
  // An empty message gives an empty string, with no separator space left behind.
  EXPECT_EQ(RedactedText(client::DesktopRequest()), "");
}

TEST(RedactedTextTest, CanaryNeverAppearsInAnyCarrier) {
  service::Datagram update;
  update.mutable_user_state_update()->set_access_token(kCanary);
  service::Datagram install;
  install.mutable_install_game_request()->set_acquisition_token(kCanary);
  // Unknown fields may hold anything: they are left out.
  client::SelvaneDeviceInfo unknown;
  // The canary is added as an unknown length-delimited field; hiding unknown fields keeps it out
  // of the text.
  unknown.GetReflection()->MutableUnknownFields(&unknown)->AddLengthDelimited(
      12, kCanary);
  // An Any's payload is not looked into.
  google::protobuf::Any any;
  any.set_type_url("type.example/x");
  // RedactedText puts the length-only printer on the Any's `value` field and turns off Any
  // expansion, so this raw payload shows only as its length.
  any.set_value(kCanary);
  const std::vector<const google::protobuf::Message*> messages = {
      &update, &install, &unknown, &any};
  for (const google::protobuf::Message* message : messages) {
    const std::string text = RedactedText(*message);
    EXPECT_FALSE(absl::StrContains(text, kCanary)) << text;
    // The prefix is checked too, so even a partly printed canary would fail.
    EXPECT_FALSE(absl::StrContains(text, "CANARY")) << text;
  }
  EXPECT_EQ(RedactedText(update),
            "user_state_update { access_token: [13 bytes] }");
}

TEST(RedactedTextTest, NonAsciiTokensCountBytes) {
  service::Datagram update;
  // The token is five bytes but only three characters, so the "[5 bytes]" shows the count is of
  // bytes.
  update.mutable_user_state_update()->set_access_token("\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(RedactedText(update),
            "user_state_update { access_token: [5 bytes] }");
}

TEST(RedactedTextTest, StringsPrintUtf8AsItselfAndEscapeTheRest) {
  struct Case {
    std::string name;
    std::string pc_id;
    std::string expected;
  };
  // The control-byte case is built with an explicit length of 4, because the embedded zero byte
  // would otherwise end the literal early; it prints as \000.
  const std::vector<Case> cases = {
      {"cjk and euro", "中€", "pc_id: \"中€\""},
      {"control byte",
       std::string("a\x01\x00"
                   "b",
                   4),
       "pc_id: \"a\\001\\000b\""},
      {"quote backslash newline", "q\"\\\n", "pc_id: \"q\\\"\\\\\\n\""},
      // Left as they are for the log, which escapes what is not UTF-8.
      {"not utf-8", "\xe4\xb8 \xff", "pc_id: \"\xe4\xb8 \xff\""},
  };
  for (const Case& c : cases) {
    client::DeviceIdInfo info;
    info.set_pc_id(c.pc_id);
    EXPECT_EQ(RedactedText(info), c.expected) << c.name;
  }
}

TEST(RedactedTextTest, BytesFieldsKeepTheOctalForm) {
  service::App app;
  // Each of the three bytes prints as its own octal escape, unlike the pass-through a string field
  // gets.
  app.set_icon("\xe4\xb8\xad");
  EXPECT_EQ(RedactedText(app), "icon: \"\\344\\270\\255\"");
}

}  // namespace
}  // namespace kestrune::desktop
