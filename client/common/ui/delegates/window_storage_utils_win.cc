#include "client/common/ui/delegates/window_storage_utils_win.h"

#include <string>

#include "absl/strings/str_cat.h"
#include "client/common/ui/delegates/window_status.pb.h"
#include "client/win/utils/registry_utils_win.h"

namespace kestrune::desktop {

using ::orrendel::kestrune::client::internal::WindowStatus;

absl::Status WindowStorageUtils::SaveWindowStatus(const CefRect& bounds) {
  WindowStatus status;
  status.set_x(bounds.x);
  status.set_y(bounds.y);
  status.set_width(bounds.width);
  status.set_height(bounds.height);
  return WriteProtoToRegistry(kWindowStatusValueName, status);
}

absl::StatusOr<CefRect> WindowStorageUtils::RestoreWindowStatus() {
  absl::StatusOr<WindowStatus> status =
      ReadProtoFromRegistry<WindowStatus>(kWindowStatusValueName);
  if (!status.ok()) return status.status();
  // Negative positions are refused even where a display lies left of or
  // above the primary one: such a window opens at the default size.
  if (status->x() < 0 || status->y() < 0 || status->width() < 1 ||
      status->height() < 1) {
    return absl::OutOfRangeError(
        absl::StrCat("Restored window position or size is invalid: ",
                     status->DebugString()));
  }
  return CefRect(status->x(), status->y(), status->width(), status->height());
}

}  // namespace kestrune::desktop
