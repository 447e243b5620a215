// The close protocol of a browser: TryCloseBrowser, DoClose, and the
// window (or, for a windowless browser, the engine) ending it.
#include "base/log/log.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {
namespace {

void PostDestroy(CefRefPtr<BrowserImpl> browser) {
  if (browser->destroy_posted_) return;
  browser->destroy_posted_ = true;
  PostTask(TID_UI, [browser] { DestroyBrowser(browser); });
}

void ContinueClose(CefRefPtr<BrowserImpl> browser) {
  if (!browser->IsValid() || browser->close_state_ != CloseState::kClosing) {
    return;
  }
  bool client_closes = false;
  if (CefRefPtr<CefLifeSpanHandler> handler =
          LifeSpanHandlerOf(browser.get())) {
    client_closes = handler->DoClose(browser);
  }
  browser->close_state_ = CloseState::kReady;
  if (client_closes) return;  // The client closes the window (or asks again).
  if (browser->host_.close_window) {
    browser->host_.close_window();
  } else {
    PostDestroy(browser);
  }
}

}  // namespace

bool BrowserImpl::TryCloseBrowser() {
  switch (close_state_) {
    case CloseState::kOpen:
      close_state_ = CloseState::kClosing;
      PostTask(TID_UI, [browser = CefRefPtr<BrowserImpl>(this)] {
        ContinueClose(browser);
      });
      return false;
    case CloseState::kClosing:
      return false;
    case CloseState::kReady:
      if (!host_.close_window) PostDestroy(this);
      return true;
    case CloseState::kClosed:
      return true;
  }
  return true;
}

}  // namespace platform_cef::engine
