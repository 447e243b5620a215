// A window delegate for Views tests that records its callbacks into a
// RecordingClient's event list (so that one list holds the order of both)
// and behaves like the client's main window: it hosts one browser view,
// shows it when created, and answers CanClose with TryCloseBrowser.
#ifndef PLATFORM_CEF_VIEWS_TEST_UTIL_H_
#define PLATFORM_CEF_VIEWS_TEST_UTIL_H_

#include <string>

#include "absl/strings/str_cat.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/recording_client.h"

namespace platform_cef::testing {

class RecordingWindowDelegate : public CefWindowDelegate {
 public:
  RecordingWindowDelegate(CefRefPtr<RecordingClient> log,
                          CefRefPtr<CefBrowserView> view, std::string name)
      : log_(std::move(log)), view_(std::move(view)), name_(std::move(name)) {}

  // Test knobs.
  bool add_view_when_created = true;
  bool refuse_close = false;
  bool can_resize = true;
  bool can_minimize = true;
  bool can_maximize = true;
  CefSize preferred_size;
  CefSize minimum_size;
  int destroyed = 0;

  CefSize GetPreferredSize(CefRefPtr<CefView> view) override {
    return preferred_size;
  }
  CefSize GetMinimumSize(CefRefPtr<CefView> view) override {
    return minimum_size;
  }
  void OnWindowCreated(CefRefPtr<CefWindow> window) override {
    log_->Add("window created " + name_);
    if (add_view_when_created && view_) {
      window->AddChildView(view_);
      window->Show();
      view_->RequestFocus();
    }
  }
  void OnWindowDestroyed(CefRefPtr<CefWindow> window) override {
    log_->Add("window destroyed " + name_);
    ++destroyed;
    view_ = nullptr;
  }
  bool CanResize(CefRefPtr<CefWindow> window) override { return can_resize; }
  bool CanMinimize(CefRefPtr<CefWindow> window) override {
    return can_minimize;
  }
  bool CanMaximize(CefRefPtr<CefWindow> window) override {
    return can_maximize;
  }
  bool CanClose(CefRefPtr<CefWindow> window) override {
    bool result = true;
    if (refuse_close) {
      result = false;
    } else if (CefRefPtr<CefBrowser> browser =
                   view_ ? view_->GetBrowser() : nullptr) {
      result = browser->GetHost()->TryCloseBrowser();
    }
    log_->Add(absl::StrCat("can close ", name_, result ? " true" : " false"));
    return result;
  }

  CefRefPtr<CefBrowserView> view() { return view_; }

 private:
  CefRefPtr<RecordingClient> log_;
  CefRefPtr<CefBrowserView> view_;
  const std::string name_;

  IMPLEMENT_REFCOUNTING(RecordingWindowDelegate);
};

}  // namespace platform_cef::testing

#endif  // PLATFORM_CEF_VIEWS_TEST_UTIL_H_
