// The displays: a list the test driver configures (one full-HD display
// until it does), read through CefDisplay.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "platform/cef/cef_display.h"
#include "platform/cef/engine_threads.h"
#include "platform/cef/views_engine.h"
#include "platform/cef/views_internal.h"

namespace platform_cef::views {
namespace {

// Process-wide display state; every read and write holds `mutex`, and `primary` indexes `list`
// whenever the list is non-empty.
struct Displays {
  std::mutex mutex;
  std::vector<DisplayConfig> list;
  int primary = 0;
};

// One full-HD display with a 40-pixel task bar at the bottom.
std::vector<DisplayConfig> DefaultDisplays() {
  return {{CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1040)}};
}

Displays& GetDisplays() {
  // Built on first use with the default list and never freed.
  static auto* displays = [] {
    auto* d = new Displays();
    d->list = DefaultDisplays();
    return d;
  }();
  return *displays;
}

class DisplayImpl : public CefDisplay {
 public:
  // Takes a copy of the config, so a later SetDisplays does not change displays already handed
  // out.
  DisplayImpl(std::int64_t id, const DisplayConfig& config)
      : id_(id), config_(config) {}
  std::int64_t GetID() override { return id_; }
  float GetDeviceScaleFactor() override { return 1.0f; }
  CefRect GetBounds() override { return config_.bounds; }
  CefRect GetWorkArea() override {
    // An empty work area means the whole display.
    return config_.work_area.IsEmpty() ? config_.bounds : config_.work_area;
  }

 private:
  const std::int64_t id_;
  const DisplayConfig config_;
  IMPLEMENT_REFCOUNTING(DisplayImpl);
};

CefRect WorkAreaOf(const DisplayConfig& config) {
  return config.work_area.IsEmpty() ? config.bounds : config.work_area;
}

// Logs the caller's name and refuses the call when it is not on the UI thread.
bool OnUi(const char* what) {
  if (CurrentlyOn(TID_UI)) return true;
  LOG(ERROR) << what << " belongs on the UI thread";
  return false;
}

}  // namespace

void SetDisplays(std::vector<DisplayConfig> displays, int primary) {
  Displays& state = GetDisplays();
  std::lock_guard lock(state.mutex);
  // The primary index is checked only for a non-empty list; with an empty list it is stored but
  // never used, because every reader returns early on an empty list.
  if (!displays.empty()) {
    CHECK(primary >= 0 && primary < static_cast<int>(displays.size()))
        << "The primary display must be one of the displays";
  }
  state.list = std::move(displays);
  state.primary = primary;
}

void ResetDisplays() { SetDisplays(DefaultDisplays(), 0); }

CefRect WorkAreaFor(const CefRect& bounds) {
  Displays& state = GetDisplays();
  std::lock_guard lock(state.mutex);
  if (state.list.empty()) return CefRect();
  // The centre is computed in 64 bits so that x + width / 2 cannot overflow; for example, (100,
  // 100, 400, 300) has its centre at (300, 250).
  const std::int64_t cx = std::int64_t{bounds.x} + bounds.width / 2;
  const std::int64_t cy = std::int64_t{bounds.y} + bounds.height / 2;
  for (const DisplayConfig& display : state.list) {
    const CefRect& b = display.bounds;
    // Ranges are half-open, so in kTwo a centre at x = 1366 falls on the second display, not the
    // first.
    if (cx >= b.x && cx < std::int64_t{b.x} + b.width && cy >= b.y &&
        cy < std::int64_t{b.y} + b.height) {
      return WorkAreaOf(display);
    }
  }
  // A centre that lies on no display falls back to the primary display.
  return WorkAreaOf(state.list[state.primary]);
}

CefRect PrimaryWorkArea() {
  Displays& state = GetDisplays();
  std::lock_guard lock(state.mutex);
  if (state.list.empty()) return CefRect();
  return WorkAreaOf(state.list[state.primary]);
}

}  // namespace platform_cef::views

CefRefPtr<CefDisplay> CefDisplay::GetPrimaryDisplay() {
  if (!platform_cef::views::OnUi("CefDisplay::GetPrimaryDisplay")) {
    return nullptr;
  }
  auto& state = platform_cef::views::GetDisplays();
  std::lock_guard lock(state.mutex);
  if (state.list.empty()) return nullptr;
  // Ids are the list index plus one, so the primary display's id matches its entry from
  // GetAllDisplays.
  return new platform_cef::views::DisplayImpl(state.primary + 1,
                                              state.list[state.primary]);
}

void CefDisplay::GetAllDisplays(std::vector<CefRefPtr<CefDisplay>>& displays) {
  // The vector is cleared first, so a call off the UI thread leaves it empty.
  displays.clear();
  if (!platform_cef::views::OnUi("CefDisplay::GetAllDisplays")) return;
  auto& state = platform_cef::views::GetDisplays();
  std::lock_guard lock(state.mutex);
  for (std::size_t i = 0; i < state.list.size(); ++i) {
    displays.push_back(new platform_cef::views::DisplayImpl(
        static_cast<std::int64_t>(i) + 1, state.list[i]));
  }
}

size_t CefDisplay::GetDisplayCount() {
  if (!platform_cef::views::OnUi("CefDisplay::GetDisplayCount")) return 0;
  auto& state = platform_cef::views::GetDisplays();
  std::lock_guard lock(state.mutex);
  return state.list.size();
}
