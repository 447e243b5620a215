/*
 * Empties each context menu model before it is shown, so no menu appears; the handler first
 * requires the UI thread through its wrapper.
 */
#include "client/context_menu_handler.h"

#include <utility>

#include "platform/cef/cef_menu_model.h"

namespace kestrune::desktop {

ContextMenuHandler::ContextMenuHandler(std::unique_ptr<CefWrapper> cef_wrapper)
    : cef_wrapper_(std::move(cef_wrapper)) {}

void ContextMenuHandler::OnBeforeContextMenu(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
    CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  cef_wrapper_->RequireUiThread();
  // A null model is skipped rather than dereferenced.
  if (model) model->Clear();
}

}  // namespace kestrune::desktop
