// The displays (monitors), in the order the system lists them, one of them
// primary. There may be none at all: then GetPrimaryDisplay is null and
// GetAllDisplays is empty. Coordinates are screen coordinates and may be
// negative for a display left of or above the primary one. UI thread only.
#ifndef PLATFORM_CEF_CEF_DISPLAY_H_
#define PLATFORM_CEF_CEF_DISPLAY_H_

#include <cstdint>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_types.h"

class CefDisplay : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefDisplay> GetPrimaryDisplay();
  // Replaces the contents of `displays`.
  static void GetAllDisplays(std::vector<CefRefPtr<CefDisplay>>& displays);
  static size_t GetDisplayCount();

  virtual std::int64_t GetID() = 0;
  virtual float GetDeviceScaleFactor() = 0;
  // The whole display.
  virtual CefRect GetBounds() = 0;
  // The display less the task bar and other docked bars.
  virtual CefRect GetWorkArea() = 0;
};

#endif  // PLATFORM_CEF_CEF_DISPLAY_H_
