// The context-menu handler of every browser: it empties every menu, so the
// client never shows one. UI thread only.
#ifndef CLIENT_CONTEXT_MENU_HANDLER_H_
#define CLIENT_CONTEXT_MENU_HANDLER_H_

#include <memory>

#include "client/cef_wrapper.h"
#include "platform/cef/cef_context_menu_handler.h"

namespace kestrune::desktop {

class ContextMenuHandler : public CefContextMenuHandler {
 public:
  explicit ContextMenuHandler(std::unique_ptr<CefWrapper> cef_wrapper);
  ContextMenuHandler(const ContextMenuHandler&) = delete;
  ContextMenuHandler& operator=(const ContextMenuHandler&) = delete;

  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;

 private:
  std::unique_ptr<CefWrapper> cef_wrapper_;

  IMPLEMENT_REFCOUNTING(ContextMenuHandler);
};

}  // namespace kestrune::desktop

#endif  // CLIENT_CONTEXT_MENU_HANDLER_H_
