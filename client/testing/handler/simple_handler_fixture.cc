/*
 * Installs the shell hook and builds the handler with its collaborators for SimpleHandlerFixture
 * tests.
 */
#include "client/testing/handler/simple_handler_fixture.h"

#include <utility>

#include "platform/win32/testing/shell_hook.h"

namespace kestrune::desktop::testing {

void SimpleHandlerFixture::InstallShellHook() {
  platform_win32::SetShellExecuteHookForTesting(
      [this](const platform_win32::ShellExecuteCall& call) {
        shell_calls_.push_back(call.file);
        return 42;
      });
}

void SimpleHandlerFixture::RemoveShellHook() {
  platform_win32::SetShellExecuteHookForTesting(nullptr);
}

void SimpleHandlerFixture::MakeHandler(BrowserLoadHandler::Fallback fallback) {
  credentials_ = new FakeCredentials();
  credentials_->SetAccessToken("t0k");
  server_token_.SetToken("srv");
  urls_ = std::make_unique<FrontendUrls>("");
  // Assigning to the CefRefPtr members releases the handler and credentials left by an earlier
  // call.
  handler_ = new SimpleHandler(credentials_, &context_, &server_token_,
                               &recorder_, urls_.get(), std::move(fallback));
}

}  // namespace kestrune::desktop::testing
