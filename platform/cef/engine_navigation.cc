// Navigations: through the request handlers to the network and back, with
// redirects, cancellations and loads that end in OnLoadEnd or OnLoadError;
// and the sub-resources a document loads.
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "base/log/log.h"
#include "platform/cef/cef_callback.h"
#include "platform/cef/cef_engine_types.h"
#include "platform/cef/engine_internal.h"
#include "platform/cef/engine_threads.h"

// Gives each code the name passed to OnLoadError. Any code not listed here, including codes
// returned by the hooks, gets the name ERR_FAILED, while the numeric code itself still reaches the
// handler unchanged.
const char* CefErrorCodeName(cef_errorcode_t code) {
  switch (code) {
    case ERR_NONE:
      return "OK";
    case ERR_ABORTED:
      return "ERR_ABORTED";
    case ERR_NETWORK_CHANGED:
      return "ERR_NETWORK_CHANGED";
    case ERR_CONNECTION_REFUSED:
      return "ERR_CONNECTION_REFUSED";
    case ERR_NAME_NOT_RESOLVED:
      return "ERR_NAME_NOT_RESOLVED";
    case ERR_INTERNET_DISCONNECTED:
      return "ERR_INTERNET_DISCONNECTED";
    case ERR_TOO_MANY_REDIRECTS:
      return "ERR_TOO_MANY_REDIRECTS";
    case ERR_NETWORK_IO_SUSPENDED:
      return "ERR_NETWORK_IO_SUSPENDED";
    default:
      return "ERR_FAILED";
  }
}

namespace platform_cef::engine {
namespace {

// A handler that keeps changing the URL, or a server that keeps
// redirecting, ends here instead of looping.
constexpr int kMaxRestarts = 20;

}  // namespace

// A new request carries only URL, transition and resource type. Headers a handler added to the old
// request are lost when RedirectOnUi or a sub-resource redirect builds a new one. IoAfterHook's
// restart keeps the request as edited.
CefRefPtr<CefRequest> MakeRequest(const std::string& url,
                                  TransitionType transition,
                                  ResourceType type) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetTransitionType(transition);
  request->SetResourceType(type);
  return request;
}

// UI: whether a navigation's result still matters.
bool Current(const NavigationPtr& nav) {
  // Every UI step checks this first. A sub-resource is current while it is not canceled and its
  // browser is valid. A navigation must also still be its frame's pending one, so a navigation
  // replaced by StartNavigation, or ended by CommitOnUi or FailOnUi, is dropped.
  if (nav->canceled.load() || !nav->browser->IsValid()) return false;
  return !nav->is_navigation || nav->frame->pending_ == nav;
}

void FinishSubResource(const NavigationPtr& nav, SubResourceResult result) {
  // If done is empty, the result is dropped.
  if (nav->done) nav->done(result);
}

// UI: the navigation failed (or was cancelled) with `code`.
void FailOnUi(NavigationPtr nav, int code) {
  if (!Current(nav)) return;
  // A sub-resource failure goes only to done, as {code, status 0, url, empty body}. The load
  // handler never hears of it.
  if (!nav->is_navigation) {
    FinishSubResource(nav, {code, 0, nav->url, ""});
    return;
  }
  // pending_ is cleared before the handler runs, so a navigation started from OnLoadError finds no
  // pending one and reports no extra abort.
  nav->frame->pending_ = nullptr;
  if (CefRefPtr<CefLoadHandler> load = nav->browser->load_handler()) {
    const auto error = static_cast<cef_errorcode_t>(code);
    load->OnLoadError(nav->browser, nav->frame, error, CefErrorCodeName(error),
                      nav->url);
    // Only the main frame's failure ends the browser's loading state.
    if (nav->frame->IsMain()) {
      load->OnLoadingStateChange(nav->browser, false, false, false);
    }
  }
}

void FailFromIo(NavigationPtr nav, int code) {
  // The failure is posted to the UI thread because pending_ and the load handler are used there
  // only.
  PostTask(TID_UI, [nav, code] { FailOnUi(nav, code); });
}

// UI: a server redirect of a navigation: OnBeforeBrowse again, then the
// request handlers with the new URL.
void RedirectOnUi(NavigationPtr nav, std::string url) {
  if (!Current(nav)) return;
  // All three restart paths (server redirect, edited URL, sub-resource redirect) share the
  // restarts count. It starts at 0, so the 21st restart makes it 21 > 20 and fails.
  if (++nav->restarts > kMaxRestarts) {
    FailOnUi(nav, ERR_TOO_MANY_REDIRECTS);
    return;
  }
  // The redirect flag is ORed into the stored transition, so it stays set on all later restarts of
  // this navigation.
  nav->transition =
      static_cast<TransitionType>(nav->transition | TT_SERVER_REDIRECT_FLAG);
  nav->request =
      MakeRequest(url, nav->transition, nav->request->GetResourceType());
  nav->url = url;
  if (CefRefPtr<CefRequestHandler> handler = nav->browser->request_handler()) {
    // The arguments are user_gesture false and is_redirect true. A handler that returns true
    // cancels the redirect as ERR_ABORTED.
    if (handler->OnBeforeBrowse(nav->browser, nav->frame, nav->request, false,
                                true)) {
      FailOnUi(nav, ERR_ABORTED);
      return;
    }
  }
  // Back on IO, IoBegin shows the new URL to the resource handler again.
  PostTask(TID_IO, [nav] { IoBegin(nav); });
}

void IoFetch(NavigationPtr nav) {
  // Cancellation only sets a flag from the UI thread, so each IO step checks it before doing work.
  if (nav->canceled.load()) return;
  const std::string url = nav->request->GetURL().ToString();
  engine_seam::Response response;
  // For data: and about: URLs the body is everything after the first comma. The status stays at
  // Response's default, and a URL without a comma gets an empty body.
  if (absl::StartsWith(url, "data:") || absl::StartsWith(url, "about:")) {
    // Never on the network.
    const std::size_t comma = url.find(',');
    if (comma != std::string::npos) response.body = url.substr(comma + 1);
  } else if (engine_seam::Hooks* hooks = Hooks()) {
    CefRequest::HeaderMap headers;
    nav->request->GetHeaderMap(headers);
    response = hooks->Fetch(url, headers, nav->request->GetResourceType());
  } else {
    // Without hooks, every network URL fails as if its name could not be resolved.
    response.error = ERR_NAME_NOT_RESOLVED;
  }
  if (response.error != 0) {
    FailFromIo(nav, response.error);
    return;
  }
  if (!response.redirect_url.empty()) {
    // A navigation's redirect goes to the UI thread for OnBeforeBrowse. A sub-resource follows its
    // redirect here on IO with no OnBeforeBrowse, but it still counts restarts.
    if (nav->is_navigation) {
      PostTask(TID_UI,
               [nav, to = response.redirect_url] { RedirectOnUi(nav, to); });
      return;
    }
    if (++nav->restarts > kMaxRestarts) {
      FailFromIo(nav, ERR_TOO_MANY_REDIRECTS);
      return;
    }
    nav->url = response.redirect_url;
    nav->request =
        MakeRequest(nav->url, nav->transition, nav->request->GetResourceType());
    // IoBegin re-enters on the same IO call stack. The restart limit bounds how deep this
    // recursion can go.
    IoBegin(nav);
    return;
  }
  if (!nav->is_navigation) {
    // The response is copied into the task. The body reaches the caller only for sub-resources.
    PostTask(TID_UI, [nav, response] {
      if (Current(nav)) {
        FinishSubResource(nav, {0, response.status, nav->url, response.body});
      }
    });
    return;
  }
  // A navigation passes only the status on to CommitOnUi; its body is not used.
  PostTask(TID_UI,
           [nav, status = response.status] { CommitOnUi(nav, status); });
}

// IO: after the resource handler let the request go on (or not).
void IoAfterHook(NavigationPtr nav, bool proceed) {
  if (nav->canceled.load()) return;
  if (!proceed) {
    FailFromIo(nav, ERR_ABORTED);
    return;
  }
  const std::string url = nav->request->GetURL().ToString();
  // nav->url holds the URL the handlers last saw. If a handler changes the URL, the request
  // handlers run again with no OnBeforeBrowse. In EditedHeadersAndUrlReachTheNetworkOnce the first
  // pass appends ?hl=en and restarts, and the second pass changes nothing and fetches.
  if (url != nav->url) {
    // A changed URL starts over with the request as edited.
    if (++nav->restarts > kMaxRestarts) {
      FailFromIo(nav, ERR_TOO_MANY_REDIRECTS);
      return;
    }
    nav->url = url;
    IoBegin(nav);
    return;
  }
  IoFetch(nav);
}

// This object is handed to OnBeforeResourceLoad and used when the handler answers
// RV_CONTINUE_ASYNC. It may be called from any thread. Only the first Continue or Cancel counts.
class ResourceCallback : public CefCallback {
 public:
  explicit ResourceCallback(NavigationPtr nav) : nav_(std::move(nav)) {}
  void Continue() override { Resolve(true); }
  void Cancel() override { Resolve(false); }

 private:
  void Resolve(bool proceed) {
    // exchange is atomic, so when two threads race exactly one call gets through.
    if (used_.exchange(true)) return;
    // The result is always posted to IO, even when the call comes from IO, so IoAfterHook never
    // runs inside the handler's call stack.
    PostTask(TID_IO, [nav = nav_, proceed] { IoAfterHook(nav, proceed); });
  }
  NavigationPtr nav_;
  std::atomic<bool> used_{false};
  IMPLEMENT_REFCOUNTING(ResourceCallback);
};

// IO: the request handlers see the request.
void IoBegin(NavigationPtr nav) {
  if (nav->canceled.load()) return;
  CefRefPtr<CefRequestHandler> handler = nav->browser->request_handler();
  CefRefPtr<CefResourceRequestHandler> resource;
  if (handler) {
    bool disable_default_handling = false;
    // Navigations pass is_navigation true and sub-resources pass false, with is_download false and
    // an empty initiator.
    resource = handler->GetResourceRequestHandler(
        nav->browser, nav->frame, nav->request, nav->is_navigation, false,
        CefString(), disable_default_handling);
  }
  if (!resource) {
    IoFetch(nav);
    return;
  }
  // The callback holds a reference to nav, so the navigation lives on until the handler calls the
  // callback or lets it go.
  CefRefPtr<ResourceCallback> callback = new ResourceCallback(nav);
  switch (resource->OnBeforeResourceLoad(nav->browser, nav->frame, nav->request,
                                         callback)) {
    case RV_CONTINUE_ASYNC:
      return;  // The callback goes on.
    case RV_CANCEL:
      IoAfterHook(nav, false);
      return;
    // Any other value, RV_CONTINUE included, goes on at once on this thread.
    default:
      IoAfterHook(nav, true);
      return;
  }
}

void StartNavigation(CefRefPtr<FrameImpl> frame, const std::string& url,
                     TransitionType transition) {
  CefRefPtr<BrowserImpl> browser = frame->browser();
  // A closed browser or a detached frame starts nothing and reports nothing. This is how LoadURL
  // on a closed browser ends silently.
  if (!browser || !browser->IsValid() || !frame->IsValid()) return;
  auto nav = std::make_shared<Navigation>();
  nav->browser = browser;
  nav->frame = frame;
  nav->url = url;
  nav->transition = transition;
  nav->request = MakeRequest(url, transition,
                             frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME);
  CefRefPtr<CefLoadHandler> load = browser->load_handler();
  if (CefRefPtr<CefRequestHandler> handler = browser->request_handler()) {
    // Only transitions whose source is TT_LINK count as a user gesture. Explicit loads and reloads
    // pass false.
    const bool user_gesture = (transition & TT_SOURCE_MASK) == TT_LINK;
    // A cancel here reports ERR_ABORTED but leaves pending_ and the loading state as they were. A
    // navigation already in flight goes on.
    if (handler->OnBeforeBrowse(browser, frame, nav->request, user_gesture,
                                false)) {
      if (load) {
        load->OnLoadError(browser, frame, ERR_ABORTED,
                          CefErrorCodeName(ERR_ABORTED), url);
      }
      return;
    }
  }
  // An older pending navigation is flagged canceled and reported with its own URL. Its queued IO
  // and UI tasks then drop out through the flag and Current.
  if (NavigationPtr old = std::exchange(frame->pending_, nav)) {
    old->canceled = true;
    if (load) {
      load->OnLoadError(browser, frame, ERR_ABORTED,
                        CefErrorCodeName(ERR_ABORTED), old->url);
    }
  }
  // Loading starts only for the main frame; sub-frame navigations leave the loading state alone.
  if (load && frame->IsMain()) {
    load->OnLoadingStateChange(browser, true, false, false);
  }
  PostTask(TID_IO, [nav] { IoBegin(nav); });
}

void CommitOnUi(NavigationPtr nav, int status) {
  if (!Current(nav)) return;
  CefRefPtr<BrowserImpl> browser = nav->browser;
  CefRefPtr<FrameImpl> frame = nav->frame;
  // pending_ is cleared before the hop to the renderer. A LoadURL made during the commit therefore
  // starts fresh instead of aborting this one.
  frame->pending_ = nullptr;
  // The frame's URL changes now on the UI thread, before the new document exists on the renderer.
  frame->SetURL(nav->url);
  std::vector<CefRefPtr<FrameImpl>> gone;
  // A main-frame commit removes every sub-frame: their navigations are canceled and their
  // documents are released on the renderer.
  if (frame->IsMain()) {
    gone = std::move(browser->sub_frames_);
    browser->sub_frames_.clear();
    for (auto& sub : gone) {
      if (sub->pending_) sub->pending_->canceled = true;
      sub->pending_ = nullptr;
      sub->Detach();
    }
  }
  CefRefPtr<CefLoadHandler> load = browser->load_handler();
  if (load) load->OnLoadStart(browser, frame, nav->transition);
  // If the browser's renderer has died, this call yields the one the new document uses.
  // CrashReportsOnUiAndTheNextLoadStartsARenderer shows a second renderer starting.
  std::shared_ptr<RendererState> renderer = EnsureRenderer(browser.get());
  PostTask(TID_RENDERER, [renderer, browser, frame, gone, nav, status] {
    // A renderer that died meanwhile took these documents with it.
    if (renderer->alive.load()) {
      RendererScope scope(renderer);
      // The old documents go first, sub-frames before the frame itself, and only then is the new
      // context created.
      for (const auto& sub : gone) ReleaseContext(renderer, browser, sub, true);
      ReleaseContext(renderer, browser, frame, true);
      // A frame that became invalid while this task was queued, for example because its browser
      // closed, gets no new context.
      if (frame->IsValid()) {
        frame->context_ = new V8ContextImpl(browser, frame, renderer);
        // The frame is registered in both maps: documents lets a crash or close release it, and
        // frames_with_context lets OnContextStopped break the cycle if no release ever runs.
        GetEngine().frames_with_context[frame.get()] = frame;
        renderer->documents[frame.get()] = frame;
        if (renderer->handler) {
          renderer->handler->OnContextCreated(browser, frame, frame->context_);
        }
      }
    }
    // The load ends once the document (and its context) exists.
    PostTask(TID_UI, [browser, frame, status] {
      // This post sits inside the renderer task, so OnLoadEnd always follows OnContextCreated,
      // even when the renderer is dead and no context is made.
      if (!browser->IsValid()) return;
      if (CefRefPtr<CefLoadHandler> load = browser->load_handler()) {
        load->OnLoadEnd(browser, frame, status);
        if (frame->IsMain()) {
          load->OnLoadingStateChange(browser, false, false, false);
        }
      }
    });
  });
}

void FrameImpl::LoadURL(const CefString& url) {
  // The navigation is posted even when called on the UI thread. Two calls in a row queue two
  // navigations, and the second aborts the first.
  PostTask(TID_UI, [frame = CefRefPtr<FrameImpl>(this), url = url.ToString()] {
    if (Ending()) {
      RefuseWhileEnding(Refused::kNavigation);
      return;
    }
    StartNavigation(frame, url, TT_EXPLICIT);
  });
}

}  // namespace platform_cef::engine
