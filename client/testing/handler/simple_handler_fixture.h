// A fixture base for the client handler's tests, whether the handler runs on
// the engine's driver or on a real browser: the collaborators the handler is
// built on, as those tests give them, and the files it asks the shell to
// open. The subclass decides when the engine starts and the handler is made.
#ifndef CLIENT_TESTING_HANDLER_SIMPLE_HANDLER_FIXTURE_H_
#define CLIENT_TESTING_HANDLER_SIMPLE_HANDLER_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "client/auth/credentials_manager.h"
#include "client/auth/server_token_holder.h"
#include "client/browser_load_handler.h"
#include "client/common/context/client_context.h"
#include "client/common/frontend_urls.h"
#include "client/simple_handler.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/selvane/kestrune/kestrune_records.pb.h"
#include "metricsrecorder/testing/fake_metrics_recorder.h"
#include "platform/cef/cef_base.h"

namespace kestrune::desktop::testing {

// Hands out the token it was last given and counts the requests for a new
// one.
class FakeCredentials : public CredentialsManager {
 public:
  void SetIpcHandler(kestrune::ipc::IpcHandler*) override {}
  void SetAccessToken(const std::string& token) override { token_ = token; }
  std::string GetAccessToken() override { return token_; }
  void RequestNewAccessToken() override { ++requests; }
  int requests = 0;

 private:
  std::string token_;
  IMPLEMENT_REFCOUNTING(FakeCredentials);
};

class SimpleHandlerFixture : public ::testing::Test {
 protected:
  // Until RemoveShellHook, every shell call is answered 42 and the file it
  // names is kept in shell_calls_.
  void InstallShellHook();
  void RemoveShellHook();

  // Makes the collaborators afresh (the access token "t0k", the server
  // token "srv", the built-in front-end addresses) and handler_ on them;
  // `fallback` is what the handler does when a load fails for good.
  void MakeHandler(BrowserLoadHandler::Fallback fallback);

  CefRefPtr<FakeCredentials> credentials_;
  ClientContext context_;
  ServerTokenHolder server_token_;
  orrendel::metricsrecorder::FakeMetricsRecorder<
      wireless_selvane_kestrune::RecordDetails>
      recorder_;
  std::unique_ptr<FrontendUrls> urls_;
  CefRefPtr<SimpleHandler> handler_;
  std::vector<std::wstring> shell_calls_;
};

}  // namespace kestrune::desktop::testing

#endif  // CLIENT_TESTING_HANDLER_SIMPLE_HANDLER_FIXTURE_H_
