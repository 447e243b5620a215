/*
 * Parses a text-format Script and gives back its datagrams as a list of requests, or gives back
 * the built-in three-request list. The text is size-checked, then parsed with protobuf's
 * TextFormat parser, which reports errors to a CollectingErrors that keeps only the position of
 * the first one. Each parsed datagram is then checked to be a request and copied out in file
 * order.
 */
#include "tools/dev_service/script.h"

#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "google/protobuf/io/tokenizer.h"
#include "google/protobuf/text_format.h"
#include "tools/dev_service/script.pb.h"

namespace kestrune::dev_service {
namespace {

using ::orrendel::kestrune::service::v1::Datagram;

// Keeps where the parser stopped. Its messages quote the text they stop
// at, which may be a token, so they are dropped.
class CollectingErrors : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {
    if (errors_++ == 0) first_ = absl::StrCat(line + 1, ":", column + 1);
  }
  void AddWarning(int line, google::protobuf::io::ColumnNumber column,
                  const std::string& message) override {}
  std::string Text() const {
    return absl::StrCat("at ", first_, " (", errors_, " error(s))");
  }

 private:
  int errors_ = 0;
  // Stays "?" when parsing fails without any AddError call, giving "at ? (0 error(s))".
  std::string first_ = "?";
};

}  // namespace

absl::StatusOr<std::vector<Datagram>> ParseScript(absl::string_view text) {
  // The limit is 16 << 20 = 16777216 bytes. main reads one byte past it, so an oversized file
  // reaches this check.
  if (text.size() > kMaxScriptBytes) {
    return absl::InvalidArgumentError(
        absl::StrCat("script is ", text.size(), " bytes; at most ",
                     kMaxScriptBytes, " are read"));
  }
  Script script;
  CollectingErrors errors;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&errors);
  if (!parser.ParseFromString(std::string(text), &script)) {
    return absl::InvalidArgumentError(
        absl::StrCat("script does not parse: ", errors.Text()));
  }
  std::vector<Datagram> out;
  for (int i = 0; i < script.datagram_size(); ++i) {
    const Datagram& datagram = script.datagram(i);
    // A datagram with no request oneof set fails. The index in the message is zero-based.
    if (datagram.request_body_case() == Datagram::REQUEST_BODY_NOT_SET) {
      return absl::InvalidArgumentError(
          absl::StrCat("datagram ", i, " carries no request"));
    }
    // Any one of a response body, a response_to value or the terminal flag is enough to refuse the
    // datagram.
    if (datagram.response_body_case() != Datagram::RESPONSE_BODY_NOT_SET ||
        !datagram.response_to().empty() || datagram.terminal_response()) {
      return absl::InvalidArgumentError(
          absl::StrCat("datagram ", i, " is a response"));
    }
    out.push_back(datagram);
  }
  return out;
}

std::vector<Datagram> DefaultScript() {
  // Three empty datagrams, filled below as local-state sync, user-state update and home-page
  // navigation, in that order.
  std::vector<Datagram> out(3);
  auto* local_state =
      out[0].mutable_sync_local_state_request()->mutable_local_state();
  local_state->mutable_selvane_device_info()->set_device_id("dev-device-1");
  local_state->mutable_selvane_device_info()->set_kestrune_consistency_token(
      "dev-fake-consistency-token");
  local_state->mutable_accounts_info()->set_num_onboarded_accounts(1);
  local_state->mutable_device_id_info()->set_pc_id("dev-pc-1");

  auto* user = out[1].mutable_user_state_update();
  user->set_access_token("dev-fake-access-token-not-a-secret");
  user->set_onboarding_required(false);

  // Asking for the mutable empty message is what selects the home_page case.
  out[2].mutable_client_navigate_request()->mutable_home_page();
  return out;
}

}  // namespace kestrune::dev_service
