/*
 * Tests that IpcMethod maps each request type to its case in the Datagram request_body oneof and
 * writes requests into that case. It also tests that RequestHandler takes the typed request out of
 * a datagram and passes the responder on. RecordingHandler keeps the last request it gets and
 * answers once with an empty response, and CountingEnforcer counts those answers, so each test can
 * check both the request seen and that exactly one answer went out.
 */
#include "client/ipc/ipc_method.h"

#include <memory>
#include <utility>

#include "client/ipc/request_handler.h"
#include "client/ipc/respond_once_enforcer.h"
#include "gtest/gtest.h"
#include "service/v1/proto/ipc.pb.h"
#include "shared/v1/proto/shared.pb.h"

namespace kestrune::ipc {
namespace {

namespace v1 = ::orrendel::kestrune::service::v1;
using v1::Datagram;
using v1::EmptyResponse;

// Only the request type varies here; EmptyResponse just fills the second template argument so each
// request type can be looked up on its own.
template <typename Req>
int CaseOf() {
  return IpcMethod<Req, EmptyResponse>::RequestCase();
}

// Every request the client sends, with the case the service expects it in.
TEST(IpcMethodTest, EachRequestTypeFillsItsOwnCase) {
  // Each pair holds the case IpcMethod reports and the case number the service expects, so a
  // request type mapped to the wrong field fails only its own pair.
  const std::pair<int, int> cases[] = {
      {CaseOf<v1::LaunchGameRequest>(), 6},
      {CaseOf<v1::InstallGameRequest>(), 8},
      {CaseOf<v1::RemoveAccountRequest>(), 21},
      {CaseOf<v1::RefreshAccessTokenRequest>(), 30},
      {CaseOf<v1::UninstallGameRequest>(), 31},
      {CaseOf<v1::FstLoginRequest>(), 33},
      {CaseOf<orrendel::kestrune::shared::v1::ChangeUserSettingsRequest>(), 40},
      {CaseOf<v1::CompleteOnboardingRequest>(), 42},
      {CaseOf<v1::RestartClientRequest>(), 45},
      {CaseOf<v1::CancelInstallRequest>(), 55},
      {CaseOf<v1::DesktopClientState>(), 63},
      {CaseOf<v1::LaunchFeedbackRequest>(), 64},
      {CaseOf<v1::LaunchAdvancedSettingsRequest>(), 68},
      {CaseOf<v1::UpdateGameRequest>(), 72},
      {CaseOf<v1::ConfirmAccountSwitchRequest>(), 73},
      {CaseOf<v1::ResetPurchaseAuthSettingsRequest>(), 74},
      {CaseOf<v1::ResetAdIdRequest>(), 76},
      {CaseOf<v1::LaunchOssLicensePageRequest>(), 82},
      {CaseOf<v1::ConfigureHypervisorRequest>(), 93},
      {CaseOf<v1::ShowAboutBoxRequest>(), 105},
      {CaseOf<v1::LaunchSettingsRequest>(), 107},
      {CaseOf<v1::CreateShortcutsRequest>(), 114},
      {CaseOf<v1::SetContinuationDeepLinkRequest>(), 126},
      {CaseOf<v1::ChangeNotificationSettingsRequest>(), 140},
      {CaseOf<v1::RefreshWindowsNotificationSettingRequest>(), 143},
      {CaseOf<v1::SwitchInstanceRequest>(), 150},
      {CaseOf<v1::UpdateProfileInfoRequest>(), 155},
      {CaseOf<v1::LaunchPurchaseRequest>(), 164},
      {CaseOf<v1::GetInstallLocationInfoRequest>(), 169},
  };
  for (const auto& [found, expected] : cases) EXPECT_EQ(found, expected);
  // The extra parentheses keep the comma inside the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((IpcMethod<v1::LaunchGameRequest, EmptyResponse>::kResponseCase),
            5);
}

TEST(IpcMethodTest, SetRequestCopiesIntoTheCaseAndClearsAnother) {
  using Method = IpcMethod<v1::LaunchGameRequest, EmptyResponse>;
  // One case is filled in each oneof first: fst_login_request must be replaced by the new request,
  // while stop_trace_response sits in the other oneof and must survive.
  Datagram datagram;
  datagram.mutable_fst_login_request();
  datagram.mutable_stop_trace_response();
  v1::LaunchGameRequest request;
  request.set_package_name("com.example.game");
  Method::SetRequest(request, &datagram);
  // Changing the source after the call shows that the datagram holds its own copy of the request.
  request.set_package_name("changed");

  EXPECT_EQ(datagram.request_body_case(), Datagram::kLaunchGameRequest);
  EXPECT_EQ(datagram.launch_game_request().package_name(), "com.example.game");
  // The other oneof is not touched, and no id is set.
  EXPECT_TRUE(datagram.has_stop_trace_response());
  EXPECT_EQ(datagram.request_id(), "");
}

using UserStateMethod = IpcMethod<v1::UserStateUpdate, EmptyResponse>;

// Keeps a copy of the last request and answers exactly once, so the enforcer's destructor check
// passes when Handle returns and its responder parameter is destroyed.
class RecordingHandler : public RequestHandler<UserStateMethod> {
 public:
  void Handle(const v1::UserStateUpdate& request,
              std::unique_ptr<RespondOnceEnforcer> responder) override {
    last_request = request;
    auto response = std::make_unique<Datagram>();
    response->mutable_empty_response();
    responder->Respond(std::move(response));
  }
  v1::UserStateUpdate last_request;
};

// Counts only responses that carry empty_response; `responses` must outlive the returned enforcer.
std::unique_ptr<RespondOnceEnforcer> CountingEnforcer(int* responses) {
  return std::make_unique<RespondOnceEnforcer>(
      [responses](std::unique_ptr<Datagram> response) {
        if (response->has_empty_response()) ++*responses;
      });
}

TEST(RequestHandlerTest, HandsTheTypedRequestAndTheResponderOn) {
  Datagram datagram;
  datagram.set_request_id("7");
  datagram.mutable_user_state_update()->set_onboarding_required(true);
  RecordingHandler handler;
  int responses = 0;
  // Calling through the base reference checks that the virtual HandleRequest reaches the typed
  // Handle.
  BaseRequestHandler& base = handler;
  base.HandleRequest(datagram, CountingEnforcer(&responses));
  EXPECT_TRUE(handler.last_request.onboarding_required());
  // The enforcer was moved into Handle and destroyed there, so the count is final once
  // HandleRequest returns.
  EXPECT_EQ(responses, 1);
}

TEST(RequestHandlerTest, AnotherCaseIsHandledAsTheDefaultRequest) {
  Datagram datagram;
  datagram.set_request_id("7");
  datagram.mutable_fst_login_request();
  RecordingHandler handler;
  // The stale field shows that last_request is overwritten with a default instance rather than
  // left as it was; a ByteSizeLong of 0 then means no field is set.
  handler.last_request.set_access_token("stale");
  int responses = 0;
  handler.HandleRequest(datagram, CountingEnforcer(&responses));
  EXPECT_EQ(handler.last_request.ByteSizeLong(), 0u);
  EXPECT_EQ(responses, 1);
}

}  // namespace
}  // namespace kestrune::ipc
