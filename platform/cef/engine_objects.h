// What the browsers and frames of both engines (the in-process one and the
// real browser's) share: identity, validity, the client, and the close
// protocol. Each engine derives its own classes from these; nothing outside
// the engines includes it.
#ifndef PLATFORM_CEF_ENGINE_OBJECTS_H_
#define PLATFORM_CEF_ENGINE_OBJECTS_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "platform/cef/cef_browser.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_frame.h"

namespace platform_cef::engine {

template <typename Browser>
class FrameBase : public CefFrame {
 public:
  bool IsValid() override {
    std::lock_guard lock(mutex_);
    return valid_;
  }
  bool IsMain() override { return main_; }
  CefString GetName() override {
    std::lock_guard lock(mutex_);
    return name_;
  }
  CefString GetURL() override {
    std::lock_guard lock(mutex_);
    return url_;
  }
  std::int64_t GetIdentifier() override { return id_; }

  // Null once detached.
  CefRefPtr<Browser> browser() {
    std::lock_guard lock(mutex_);
    return browser_;
  }
  void SetURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    url_ = url;
  }
  void SetName(const std::string& name) {
    std::lock_guard lock(mutex_);
    name_ = name;
  }
  // Invalid from now on; drops the browser reference (it holds us).
  void Detach() {
    std::lock_guard lock(mutex_);
    valid_ = false;
    browser_ = nullptr;
  }

 protected:
  FrameBase(CefRefPtr<Browser> browser, std::int64_t id, bool main,
            std::string name)
      : id_(id),
        main_(main),
        browser_(std::move(browser)),
        name_(std::move(name)) {}

 private:
  const std::int64_t id_;
  const bool main_;
  std::mutex mutex_;
  CefRefPtr<Browser> browser_;
  std::string name_;
  std::string url_;
  bool valid_ = true;
};

enum class CloseState { kOpen, kClosing, kReady, kClosed };

class BrowserBase : public CefBrowser, public CefBrowserHost {
 public:
  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == id_;
  }
  int GetIdentifier() override { return id_; }
  bool IsValid() override {
    std::lock_guard lock(mutex_);
    return valid_;
  }

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  // The close protocol: the first call asks the client's DoClose on a
  // later UI task and says false; once DoClose has let it proceed, the
  // window closes (or, for a windowless browser, the engine ends the
  // browser) and later calls say true.
  bool TryCloseBrowser() override;
  CefWindowHandle GetWindowHandle() override { return host_.handle; }

  // TID_UI: the close has begun (the first TryCloseBrowser).
  virtual void OnCloseBegan() {}

  // Null once the browser is gone.
  CefRefPtr<CefClient> client() {
    std::lock_guard lock(mutex_);
    return client_;
  }
  CefRefPtr<CefLifeSpanHandler> life_span_handler() {
    CefRefPtr<CefClient> c = client();
    return c ? c->GetLifeSpanHandler() : nullptr;
  }
  CefRefPtr<CefRequestHandler> request_handler() {
    CefRefPtr<CefClient> c = client();
    return c ? c->GetRequestHandler() : nullptr;
  }
  CefRefPtr<CefLoadHandler> load_handler() {
    CefRefPtr<CefClient> c = client();
    return c ? c->GetLoadHandler() : nullptr;
  }

  const int id_;
  const HostWindow host_;

  // TID_UI only.
  CloseState close_state_ = CloseState::kOpen;
  bool destroy_posted_ = false;

  std::mutex mutex_;
  CefRefPtr<CefClient> client_;  // Dropped when the browser is gone.
  bool valid_ = true;

 protected:
  BrowserBase(int id, CefRefPtr<CefClient> client, HostWindow host)
      : id_(id), host_(std::move(host)), client_(std::move(client)) {}
};

}  // namespace platform_cef::engine

#endif  // PLATFORM_CEF_ENGINE_OBJECTS_H_
