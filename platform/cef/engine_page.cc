// What a page does, played by the test driver: frames, links, reloads,
// sub-frames, popups, sub-resources, renderer crashes, right clicks and
// calls of the functions a document's context holds.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/cef_menu_model.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

namespace platform_cef::engine {

// Lists the main frame first, then each sub-frame in the order PageAddSubFrame appended them. A
// null or no longer valid browser gives an empty list rather than a partial one.
std::vector<FrameInfo> Frames(CefRefPtr<CefBrowser> cef_browser) {
  std::vector<FrameInfo> frames;
  BrowserImpl* browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return frames;
  auto add = [&](FrameImpl* frame) {
    frames.push_back({frame->GetIdentifier(), frame->IsMain(),
                      frame->GetName().ToString(), frame->GetURL().ToString(),
                      frame->parent_id()});
  };
  add(browser->main_frame_.get());
  for (auto& sub : browser->sub_frames_) add(sub.get());
  return frames;
}

// Id 0 means the main frame, so a caller with no particular frame reaches the main one. An id that
// matches no frame of this browser gives null.
CefRefPtr<CefFrame> FindFrame(CefRefPtr<CefBrowser> cef_browser,
                              std::int64_t frame_id) {
  BrowserImpl* browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return nullptr;
  if (frame_id == 0 || frame_id == browser->main_frame_->GetIdentifier()) {
    return browser->main_frame_;
  }
  for (auto& sub : browser->sub_frames_) {
    if (sub->GetIdentifier() == frame_id) return sub;
  }
  return nullptr;
}

void PageFollowLink(CefRefPtr<CefFrame> frame, const std::string& url) {
  if (!frame) return;
  // A link in the main frame is a top-level link transition. One followed inside a sub-frame is
  // started as a manual sub-frame transition.
  StartNavigation(Impl(frame), url,
                  frame->IsMain() ? TT_LINK : TT_MANUAL_SUBFRAME);
}

void PageReload(CefRefPtr<CefBrowser> browser) {
  if (!browser || !browser->IsValid()) return;
  // Reloads whatever URL the main frame currently reports. A main frame with an empty URL reloads
  // nothing.
  CefRefPtr<CefFrame> main = browser->GetMainFrame();
  const std::string url = main->GetURL().ToString();
  if (!url.empty()) StartNavigation(Impl(main), url, TT_RELOAD);
}

std::int64_t PageAddSubFrame(CefRefPtr<CefBrowser> cef_browser,
                             const std::string& name, const std::string& url) {
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return 0;
  // Ids come from one engine-wide counter, and fetch_add returns the value before the increment,
  // so no two frames of any browser share an id. The parent is always the main frame's id, so
  // sub-frames added here are one level deep.
  CefRefPtr<FrameImpl> frame =
      new FrameImpl(browser, GetEngine().next_frame_id.fetch_add(1), false,
                    name, browser->main_frame_->GetIdentifier());
  // The frame is registered before its navigation starts, so Frames and FindFrame already find it
  // while that load is in flight.
  browser->sub_frames_.push_back(frame);
  StartNavigation(frame, url, TT_AUTO_SUBFRAME);
  return frame->GetIdentifier();
}

namespace {

// The life-span handler may change window_info, client, settings and extra_info, which are passed
// by reference, and returning true cancels the popup. Otherwise the new browser is created with
// the client as the handler left it and a default-constructed HostWindow. The popup is reported as
// user-initiated.
void OpenPopup(CefRefPtr<CefFrame> frame, const std::string& url,
               const std::string& target_name,
               cef_window_open_disposition_t disposition) {
  CefRefPtr<BrowserImpl> browser = Impl(frame)->browser();
  if (!browser || !browser->IsValid()) return;
  CefRefPtr<CefClient> client = browser->client();
  CefWindowInfo window_info;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra_info;
  bool no_javascript_access = false;
  if (CefRefPtr<CefLifeSpanHandler> handler = browser->life_span_handler()) {
    if (handler->OnBeforePopup(browser, frame, url, target_name, disposition,
                               true, CefPopupFeatures(), window_info, client,
                               settings, extra_info, &no_javascript_access)) {
      return;
    }
  }
  CreateBrowser(client, url, settings, extra_info, HostWindow());
}

}  // namespace

void PageOpenPopup(CefRefPtr<CefFrame> frame, const std::string& url,
                   const std::string& target_name) {
  if (frame) OpenPopup(frame, url, target_name, WOD_NEW_POPUP);
}

void PageOpenInNewTab(CefRefPtr<CefFrame> frame, const std::string& url) {
  if (!frame) return;
  // OnOpenURLFromTab goes first, and true means the client took the URL. Otherwise the URL falls
  // through to the popup path as a new foreground tab with no target name, so OnBeforePopup gets a
  // second say.
  CefRefPtr<BrowserImpl> browser = Impl(frame)->browser();
  if (!browser || !browser->IsValid()) return;
  if (CefRefPtr<CefRequestHandler> handler = browser->request_handler()) {
    if (handler->OnOpenURLFromTab(browser, frame, url, WOD_NEW_FOREGROUND_TAB,
                                  true)) {
      return;
    }
  }
  OpenPopup(frame, url, "", WOD_NEW_FOREGROUND_TAB);
}

// Builds a Navigation with is_navigation false, so the request goes down the IO path as a
// sub-resource of the given type and not as a page load. With a null frame or an invalid browser,
// done is never called.
void PageLoadSubResource(CefRefPtr<CefFrame> frame, const std::string& url,
                         ResourceType type,
                         std::function<void(const SubResourceResult&)> done) {
  if (!frame) return;
  CefRefPtr<BrowserImpl> browser = Impl(frame)->browser();
  if (!browser || !browser->IsValid()) return;
  auto nav = std::make_shared<Navigation>();
  nav->browser = browser;
  nav->frame = Impl(frame);
  nav->url = url;
  nav->transition = TT_LINK;
  nav->is_navigation = false;
  nav->request = MakeRequest(url, TT_LINK, type);
  nav->done = std::move(done);
  PostTask(TID_IO, [nav] { IoBegin(nav); });
}

void CrashRenderer(CefRefPtr<CefBrowser> cef_browser,
                   cef_termination_status_t status) {
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return;
  std::shared_ptr<RendererState> renderer;
  {
    std::lock_guard lock(browser->mutex_);
    // The renderer is moved out under the browser's mutex, so only one crash call finds it. A
    // second crash of the same browser sees null and returns at once.
    renderer = std::move(browser->renderer_);
  }
  if (!renderer) return;
  // Cleared before anything is posted, so PageCallFunction tasks already queued on the renderer
  // thread refuse to run even before ReleaseDocuments has run.
  renderer->alive = false;
  // A dead renderer tells nobody: its documents just vanish.
  PostTask(TID_RENDERER, [renderer, browser] {
    ReleaseDocuments(renderer, browser, false);
    renderer->handler = nullptr;
    renderer->app = nullptr;
  });
  PostTask(TID_UI, [browser, status] {
    // The browser may have closed between the crash and this task, so validity is checked again on
    // the UI thread.
    if (!browser->IsValid()) return;
    if (CefRefPtr<CefRequestHandler> handler = browser->request_handler()) {
      handler->OnRenderProcessTerminated(browser, status);
    }
  });
}

namespace {

class ContextMenuParams : public CefContextMenuParams {
 public:
  ContextMenuParams(int x, int y) : x_(x), y_(y) {}
  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }

 private:
  int x_;
  int y_;
  IMPLEMENT_REFCOUNTING(ContextMenuParams);
};

class MenuCallback : public CefRunContextMenuCallback {
 public:
  void Continue(int, int) override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(MenuCallback);
};

}  // namespace

// Builds the default menu and lets OnBeforeContextMenu edit it. An emptied menu shows nothing, and
// a handler whose RunContextMenu returns true shows its own menu, so both give an empty list.
// Otherwise the command ids are returned in menu order as the menu that was shown, and it is
// reported dismissed at once. MenuCallback ignores Continue and Cancel, so a client's choice has
// no effect.
std::vector<int> RightClick(CefRefPtr<CefBrowser> cef_browser, int x, int y) {
  std::vector<int> shown;
  CefRefPtr<BrowserImpl> browser = Impl(cef_browser);
  if (!browser || !browser->IsValid()) return shown;
  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  model->AddItem(MENU_ID_BACK, "&Back");
  model->AddItem(MENU_ID_FORWARD, "&Forward");
  model->AddItem(MENU_ID_RELOAD, "Re&load");
  model->AddSeparator();
  model->AddItem(MENU_ID_PRINT, "&Print...");
  model->AddItem(MENU_ID_VIEW_SOURCE, "View s&ource");
  CefRefPtr<CefContextMenuParams> params = new ContextMenuParams(x, y);
  CefRefPtr<CefFrame> frame = browser->main_frame_;
  CefRefPtr<CefClient> client = browser->client();
  CefRefPtr<CefContextMenuHandler> handler =
      client ? client->GetContextMenuHandler() : nullptr;
  if (handler) handler->OnBeforeContextMenu(browser, frame, params, model);
  if (model->GetCount() == 0) return shown;
  if (handler && handler->RunContextMenu(browser, frame, params, model,
                                         new MenuCallback())) {
    return shown;  // The client shows it.
  }
  for (std::size_t i = 0; i < model->GetCount(); ++i) {
    shown.push_back(model->GetCommandIdAt(i));
  }
  if (handler) handler->OnContextMenuDismissed(browser, frame);
  return shown;
}

int DevToolsShownCount(CefRefPtr<CefBrowser> browser) {
  // A null browser counts as zero shows.
  return browser ? Impl(browser)->devtools_shown_ : 0;
}

std::vector<std::string> ChildCommandLines() {
  // Returns a copy, so later child launches don't change a list already taken.
  return GetEngine().child_command_lines;
}

void SetContextFunction(CefRefPtr<CefV8Context> context,
                        const std::string& name, ScriptFunction function) {
  // Registering a name a second time replaces the earlier function. An invalid context is ignored.
  if (!context || !context->IsValid()) return;
  static_cast<V8ContextImpl*>(context.get())->functions_[name] =
      std::move(function);
}

void PageCallFunction(CefRefPtr<CefFrame> frame, const std::string& name,
                      ScriptCall call,
                      std::function<void(bool, std::int64_t)> result) {
  if (!frame) return;
  CefRefPtr<FrameImpl> impl = Impl(frame);
  // The call runs on the renderer thread. result gets (false, 0) when the frame has no context,
  // the context or its renderer is gone or dead, or no function has that name. With a null frame,
  // result is never called.
  const bool posted = PostTask(
      TID_RENDERER, [impl, name, call = std::move(call), result]() mutable {
        CefRefPtr<V8ContextImpl> context = impl->context_;
        // renderer_ is a weak reference, so a renderer already released yields null here.
        std::shared_ptr<RendererState> renderer =
            context ? context->renderer_.lock() : nullptr;
        // A crashed renderer's documents run nothing, even before the
        // engine got round to dropping them.
        if (!context || !context->IsValid() || !renderer ||
            !renderer->alive.load()) {
          if (result) result(false, 0);
          return;
        }
        RendererScope scope(renderer);
        auto it = context->functions_.find(name);
        if (it == context->functions_.end()) {
          if (result) result(false, 0);
          return;
        }
        // The function may release the context; call a copy.
        ScriptFunction function = it->second;
        const std::int64_t value = function(std::move(call));
        if (result) result(true, value);
      });
  // If the task could not be posted, result still hears of the failure, on the caller's thread.
  if (!posted && result) result(false, 0);
}

}  // namespace platform_cef::engine
