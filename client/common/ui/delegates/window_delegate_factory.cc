/*
 * Builds the delegate that a top-level window uses for its mode. The main window's delegate is
 * given its own display lookup and registry-backed bounds storage, and owns both through its
 * constructor. The dialog's delegate gets only the browser view. The returned reference keeps the
 * new delegate alive.
 */
#include "client/common/ui/delegates/window_delegate_factory.h"

#include <memory>
#include <utility>

#include "base/log/log.h"
#include "client/common/ui/delegates/cef_display_wrapper.h"
#include "client/common/ui/delegates/dialog_window_delegate.h"
#include "client/common/ui/delegates/display_utils_impl.h"
#include "client/common/ui/delegates/main_window_delegate.h"
#include "client/common/ui/delegates/window_storage_utils_win.h"

namespace kestrune::desktop {

CefRefPtr<CefWindowDelegate> CreateWindowDelegate(
    int mode, CefRefPtr<CefBrowserView> browser_view) {
  switch (mode) {
    case 0:
      // Placement reads displays through DisplayUtilsImpl over a CefDisplayWrapper, and saved
      // bounds through WindowStorageUtils; both are moved into the delegate.
      return new MainWindowDelegate(std::make_unique<DisplayUtilsImpl>(
                                        std::make_unique<CefDisplayWrapper>()),
                                    std::make_unique<WindowStorageUtils>(),
                                    std::move(browser_view));
    case 1:
      return new DialogWindowDelegate(std::move(browser_view));
  }
  // Reached only for modes other than 0 and 1.
  CHECK(false) << "Unsupported window mode";
  return nullptr;
}

}  // namespace kestrune::desktop
