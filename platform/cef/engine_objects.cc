// The close protocol of a browser of either engine: TryCloseBrowser,
// DoClose, and the window (or, for a windowless browser, the engine) ending
// it.
#include "platform/cef/engine_objects.h"

#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {
namespace {

void PostDestroy(CefRefPtr<BrowserBase> browser) {
  if (browser->destroy_posted_) return;
  browser->destroy_posted_ = true;
  PostTask(TID_UI, [browser] { DestroyBrowser(browser.get()); });
}

void ContinueClose(CefRefPtr<BrowserBase> browser) {
  if (!browser->IsValid() || browser->close_state_ != CloseState::kClosing) {
    return;
  }
  bool client_closes = false;
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler()) {
    client_closes = handler->DoClose(browser.get());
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

bool BrowserBase::TryCloseBrowser() {
  switch (close_state_) {
    case CloseState::kOpen:
      close_state_ = CloseState::kClosing;
      OnCloseBegan();
      PostTask(TID_UI, [browser = CefRefPtr<BrowserBase>(this)] {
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
