// DisplayUtils over the displays CEF reports.
//
// The default size is three quarters of the primary display's full bounds,
// at least 1400 wide (1920 x 1080 gives 1440 x 810, 1366 x 768 gives
// 1400 x 576). With no primary display it is 1440 x 810, the size of the
// most common display. Containment is computed in 64-bit integers, so
// bounds near the limits of 32-bit integers (from a damaged or hostile
// stored value) never wrap into a false "fits".
#ifndef CLIENT_COMMON_UI_DELEGATES_DISPLAY_UTILS_IMPL_H_
#define CLIENT_COMMON_UI_DELEGATES_DISPLAY_UTILS_IMPL_H_

#include <memory>

#include "client/common/ui/delegates/cef_display_wrapper.h"
#include "client/common/ui/delegates/display_utils.h"

namespace kestrune::desktop {

inline constexpr int kFallbackWindowWidth = 1440;
inline constexpr int kFallbackWindowHeight = 810;

class DisplayUtilsImpl : public DisplayUtils {
 public:
  explicit DisplayUtilsImpl(std::unique_ptr<CefDisplayWrapper> display_wrapper);

  CefSize GetDefaultWindowSize() override;
  bool IsWithinDisplayBounds(const CefRect& bounds) override;

 private:
  std::unique_ptr<CefDisplayWrapper> display_wrapper_;
};

// True when `outer` wholly contains `inner` (the left and top edges
// inclusive, the right and bottom edges exclusive for the origin and
// inclusive for the far corner), computed without overflow.
bool RectContains(const CefRect& outer, const CefRect& inner);

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_DISPLAY_UTILS_IMPL_H_
