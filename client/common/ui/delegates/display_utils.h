// What the main window needs to know about the displays: the size it opens
// at when it has no usable saved bounds, and whether saved bounds still fit
// on one display. UI thread only.
#ifndef CLIENT_COMMON_UI_DELEGATES_DISPLAY_UTILS_H_
#define CLIENT_COMMON_UI_DELEGATES_DISPLAY_UTILS_H_

#include "platform/cef/cef_types.h"

namespace kestrune::desktop {

class DisplayUtils {
 public:
  virtual ~DisplayUtils() = default;

  virtual CefSize GetDefaultWindowSize() = 0;
  // True when one display wholly contains `bounds`; a rectangle that spans
  // two displays is not accepted.
  virtual bool IsWithinDisplayBounds(const CefRect& bounds) = 0;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_DISPLAY_UTILS_H_
