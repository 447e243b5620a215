// The main window's saved bounds: the "ClientWindowStatus" registry value
// under the client's per-user key, a serialized WindowStatus. UI thread
// only (the only thread that reads or writes the value).
#ifndef CLIENT_COMMON_UI_DELEGATES_WINDOW_STORAGE_UTILS_WIN_H_
#define CLIENT_COMMON_UI_DELEGATES_WINDOW_STORAGE_UTILS_WIN_H_

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "platform/cef/cef_types.h"

namespace kestrune::desktop {

inline constexpr wchar_t kWindowStatusValueName[] = L"ClientWindowStatus";

class WindowStorageUtils {
 public:
  virtual ~WindowStorageUtils() = default;

  // Writes all four of x, y, width and height; returns the write's status.
  virtual absl::Status SaveWindowStatus(const CefRect& bounds);
  // The saved bounds; the read's failure when the value is missing or does
  // not parse, OUT_OF_RANGE when a position is negative or a size below 1.
  virtual absl::StatusOr<CefRect> RestoreWindowStatus();
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_UI_DELEGATES_WINDOW_STORAGE_UTILS_WIN_H_
