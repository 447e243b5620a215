// The displays as CEF lists them, behind a seam so that the display checks
// can be tested against any arrangement of monitors. UI thread only.
#ifndef CLIENT_COMMON_UI_DELEGATES_CEF_DISPLAY_WRAPPER_H_
#define CLIENT_COMMON_UI_DELEGATES_CEF_DISPLAY_WRAPPER_H_

#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_display.h"

namespace kestrune::desktop {

class CefDisplayWrapper {
 public:
  virtual ~CefDisplayWrapper() = default;

  // Replaces the contents of `displays` with every display, in the order
  // the system lists them; empty when there is none.
  virtual void GetAllDisplays(std::vector<CefRefPtr<CefDisplay>>& displays);
  // Null when there is no display at all.
  virtual CefRefPtr<CefDisplay> GetPrimaryDisplay();
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_CEF_DISPLAY_WRAPPER_H_
