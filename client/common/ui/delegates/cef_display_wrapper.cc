/*
 * Forwards both display queries directly to CEF's static CefDisplay functions, so tests can
 * override them in a subclass.
 */
#include "client/common/ui/delegates/cef_display_wrapper.h"

namespace kestrune::desktop {

void CefDisplayWrapper::GetAllDisplays(
    std::vector<CefRefPtr<CefDisplay>>& displays) {
  CefDisplay::GetAllDisplays(displays);
}

CefRefPtr<CefDisplay> CefDisplayWrapper::GetPrimaryDisplay() {
  return CefDisplay::GetPrimaryDisplay();
}

}  // namespace kestrune::desktop
