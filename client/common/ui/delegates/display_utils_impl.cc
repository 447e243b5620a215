/*
 * Computes the main window's default size from the primary display and checks saved bounds against
 * every display, both through the injected CefDisplayWrapper. A null wrapper gives the fallback
 * size and a "does not fit" answer. Containment is tested one display at a time with RectContains,
 * so a rectangle spread over two displays fails.
 */
#include "client/common/ui/delegates/display_utils_impl.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/log/log.h"

namespace kestrune::desktop {
namespace {

constexpr int kMinimumDefaultWidth = 1400;
constexpr double kDefaultFraction = 0.75;

}  // namespace

DisplayUtilsImpl::DisplayUtilsImpl(
    std::unique_ptr<CefDisplayWrapper> display_wrapper)
    : display_wrapper_(std::move(display_wrapper)) {}

CefSize DisplayUtilsImpl::GetDefaultWindowSize() {
  CefRefPtr<CefDisplay> primary =
      display_wrapper_ ? display_wrapper_->GetPrimaryDisplay() : nullptr;
  if (!primary) {
    LOG(WARNING) << "No primary display, using the fallback window size";
    return CefSize(kFallbackWindowWidth, kFallbackWindowHeight);
  }
  const CefRect bounds = primary->GetBounds();
  // A display's size fits an int, so three quarters of it does too.
  const int width = std::max(kMinimumDefaultWidth,
                             static_cast<int>(bounds.width * kDefaultFraction));
  // Height has no floor: a display 768 high gives 576. The cast drops any fraction, so a display
  // 1050 high gives 787.
  const int height = static_cast<int>(bounds.height * kDefaultFraction);
  return CefSize(width, height);
}

bool DisplayUtilsImpl::IsWithinDisplayBounds(const CefRect& bounds) {
  if (!display_wrapper_) return false;
  std::vector<CefRefPtr<CefDisplay>> displays;
  display_wrapper_->GetAllDisplays(displays);
  for (const CefRefPtr<CefDisplay>& display : displays) {
    // Null entries in the list are skipped rather than dereferenced.
    if (display && RectContains(display->GetBounds(), bounds)) return true;
  }
  return false;
}

bool RectContains(const CefRect& outer, const CefRect& inner) {
  const std::int64_t ox = outer.x, oy = outer.y;
  const std::int64_t ow = outer.width, oh = outer.height;
  const std::int64_t ix = inner.x, iy = inner.y;
  const std::int64_t iw = inner.width, ih = inner.height;
  // With outer (0, 0, 1920, 1080), inner (100, 100, 1600, 900) fits, since 1700 <= 1920 and 1000
  // <= 1080; a width of 1900 gives a far edge of 2000 and fails. Widening to 64 bits keeps x =
  // 2147483000 plus a width of 1000 from wrapping negative.
  return ox <= ix && ix < ox + ow &&            //
         oy <= iy && iy < oy + oh &&            //
         ox < ix + iw && ix + iw <= ox + ow &&  //
         oy < iy + ih && iy + ih <= oy + oh;
}

}  // namespace kestrune::desktop
