// Window bounds on the displays: centring and explicit bounds on one and
// two displays, at negative coordinates and with no display; the minimum
// size and CanResize against the user; the displays as CefDisplay reports
// them.
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_display.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/recording_client.h"
#include "platform/cef/views_test_util.h"

namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::RecordingClient;
using platform_cef::testing::RecordingWindowDelegate;
using platform_cef::views::DisplayConfig;

// The work area is the display minus a 40-pixel strip at the bottom.
const std::vector<DisplayConfig> kOne = {
    {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1040)}};
// The primary display is the second one, right of a smaller first one.
const std::vector<DisplayConfig> kTwo = {
    {CefRect(0, 0, 1366, 768), CefRect(0, 0, 1366, 728)},
    {CefRect(1366, 0, 2560, 1440), CefRect(1366, 0, 2560, 1400)}};
// The primary display lies left of and above the origin.
const std::vector<DisplayConfig> kNegative = {
    {CefRect(-1280, -200, 1280, 1024), CefRect()},
    {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1040)}};
// With no displays, every work area is empty.
const std::vector<DisplayConfig> kNone = {};

// Each test initializes the runtime and gets a fresh driver and client; TearDown shuts the runtime
// down before it drops the driver.
class ViewsBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Views calls need the UI thread, which exists only after CefInitialize (see ViewsThreadTest).
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    client_ = new RecordingClient();
  }
  void TearDown() override {
    CefShutdown();
    driver_.reset();
  }
  // The delegate is handed back through the reference so a test can change its answers later;
  // empty minimum and preferred sizes set neither limit.
  CefRefPtr<CefWindow> Open(CefRefPtr<RecordingWindowDelegate>& delegate,
                            CefSize minimum = CefSize(),
                            CefSize preferred = CefSize()) {
    CefRefPtr<CefBrowserView> view =
        CefBrowserView::Create(client_, "about:blank", CefBrowserSettings(),
                               nullptr, nullptr, nullptr);
    delegate = new RecordingWindowDelegate(client_, view, "w");
    delegate->minimum_size = minimum;
    delegate->preferred_size = preferred;
    return CefWindow::CreateTopLevelWindow(delegate);
  }

  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RecordingClient> client_;
};

struct BoundsCase {
  std::string name;
  // Points at one of the shared display lists above; it is applied before the window opens.
  const std::vector<DisplayConfig>* displays;
  int primary;
  // Selects whether the window is centred or given bounds directly.
  bool center;  // CenterWindow(size of `asked`), else SetBounds(asked).
  CefRect asked;
  // The minimum size the delegate reports; empty means none.
  CefSize minimum;
  CefRect expected;
};

TEST_F(ViewsBoundsTest, CenterWindowAndSetBoundsOnTheDisplays) {
  // Centring puts the window in the middle of the work area. In kOne, 1440 x 810 gives x = (1920 -
  // 1440) / 2 = 240 and y = (1040 - 810) / 2 = 115. On kTwo's primary display, x = 1366 + (2560 -
  // 1000) / 2. kNegative's first display has no work area, so its bounds count: x = -1280 + (1280
  // - 800) / 2 = -1040 and y = -200 + (1024 - 600) / 2 = 12. A minimum of 1024 x 600 lifts 800 x
  // 500 first, giving 448, 220.
  const BoundsCase cases[] = {
      {"centred in the work area",
       &kOne,
       0,
       true,
       {0, 0, 1440, 810},
       {},
       {240, 115, 1440, 810}},
      {"centred on the primary of two",
       &kTwo,
       1,
       true,
       {0, 0, 1000, 800},
       {},
       {1366 + 780, 300, 1000, 800}},
      {"first display primary",
       &kTwo,
       0,
       true,
       {0, 0, 1000, 600},
       {},
       {183, 64, 1000, 600}},
      {"centred at negative coordinates",
       &kNegative,
       0,
       true,
       {0, 0, 800, 600},
       {},
       {-1040, 12, 800, 600}},
      {"no display", &kNone, 0, true, {0, 0, 800, 600}, {}, {0, 0, 800, 600}},
      {"larger than the work area starts at its corner",
       &kOne,
       0,
       true,
       {0, 0, 2000, 1200},
       {},
       {0, 0, 2000, 1200}},
      {"centred at the minimum size",
       &kOne,
       0,
       true,
       {0, 0, 800, 500},
       {1024, 600},
       {448, 220, 1024, 600}},
      {"set as given",
       &kOne,
       0,
       false,
       {100, 50, 1200, 800},
       {},
       {100, 50, 1200, 800}},
      {"set at negative coordinates",
       &kNegative,
       0,
       false,
       {-1000, -150, 800, 600},
       {},
       {-1000, -150, 800, 600}},
      {"set on the second display",
       &kTwo,
       1,
       false,
       {10, 20, 300, 200},
       {},
       {10, 20, 300, 200}},
      {"set below the minimum grows",
       &kOne,
       0,
       false,
       {10, 10, 500, 300},
       {1024, 600},
       {10, 10, 1024, 600}},
      {"set with no display",
       &kNone,
       0,
       false,
       {-5, -5, 640, 480},
       {},
       {-5, -5, 640, 480}},
  };
  // Every case opens a new window in the same runtime after reconfiguring the displays; windows
  // from earlier cases stay open.
  for (const BoundsCase& c : cases) {
    // Labels any failure with the case's name.
    SCOPED_TRACE(c.name);
    driver_->SetDisplays(*c.displays, c.primary);
    CefRefPtr<RecordingWindowDelegate> delegate;
    CefRefPtr<CefWindow> window = Open(delegate, c.minimum);
    // Only the size of `asked` is used when centring; its x and y are ignored.
    if (c.center) {
      window->CenterWindow(CefSize(c.asked.width, c.asked.height));
    } else {
      // Bounds are kept as given, even off every display or with none; only the minimum changes
      // them, widening 500 x 300 to 1024 x 600.
      window->SetBounds(c.asked);
    }
    // The model's bounds and the driver's view of the window must agree.
    EXPECT_EQ(window->GetBounds(), c.expected);
    EXPECT_EQ(driver_->Inspect(window).bounds, c.expected);
  }
}

TEST_F(ViewsBoundsTest, NewWindowIsCentredAtItsPreferredSize) {
  CefRefPtr<RecordingWindowDelegate> delegate;
  // The expected bounds match the default work area of 1920 x 1040: (1920 - 856) / 2 = 532 and
  // (1040 - 610) / 2 = 215.
  CefRefPtr<CefWindow> window = Open(delegate, CefSize(), CefSize(856, 610));
  EXPECT_EQ(window->GetBounds(), CefRect(532, 215, 856, 610));
}

TEST_F(ViewsBoundsTest, MaximizedWindowFillsTheWorkAreaOfItsDisplay) {
  // The second display is primary, but the window is placed on the first.
  driver_->SetDisplays(kTwo, 1);
  CefRefPtr<RecordingWindowDelegate> delegate;
  CefRefPtr<CefWindow> window = Open(delegate);
  window->SetBounds(CefRect(100, 100, 400, 300));  // On the first display.
  ASSERT_TRUE(driver_->UserMaximize(window));
  EXPECT_TRUE(window->IsMaximized());
  // Maximizing fills the work area of the display that holds the window's centre (300, 250), which
  // is the first display, not the primary.
  EXPECT_EQ(window->GetBounds(), CefRect(0, 0, 1366, 728));
  ASSERT_TRUE(driver_->UserRestore(window));
  EXPECT_FALSE(window->IsMaximized());
  // Restoring brings back the normal bounds saved before maximizing.
  EXPECT_EQ(window->GetBounds(), CefRect(100, 100, 400, 300));
}

TEST_F(ViewsBoundsTest, MinimumSizeAndCanResizeHoldAgainstTheUser) {
  CefRefPtr<RecordingWindowDelegate> delegate;
  CefRefPtr<CefWindow> window = Open(delegate, CefSize(1024, 600));
  window->SetBounds(CefRect(100, 50, 1200, 800));

  // A user resize below the minimum is raised to it in each dimension.
  ASSERT_TRUE(driver_->UserResize(window, 500, 300));
  EXPECT_EQ(window->GetBounds(), CefRect(100, 50, 1024, 600));
  // A width of 1300 is allowed, while a height of 500 is raised to 600.
  ASSERT_TRUE(driver_->UserResize(window, 1300, 500));
  EXPECT_EQ(window->GetBounds(), CefRect(100, 50, 1300, 600));
  EXPECT_EQ(driver_->Inspect(window).minimum_size, CefSize(1024, 600));

  // The delegate is asked each time, so changing its answer takes effect without reopening the
  // window.
  delegate->can_resize = false;
  EXPECT_FALSE(driver_->Inspect(window).resizable);
  // The resize is refused outright and the bounds stay as they were.
  EXPECT_FALSE(driver_->UserResize(window, 1600, 900));
  EXPECT_EQ(window->GetBounds(), CefRect(100, 50, 1300, 600));
  // Moving is not resizing; the program may still size the window.
  EXPECT_TRUE(driver_->UserMove(window, 20, 30));
  EXPECT_EQ(window->GetBounds(), CefRect(20, 30, 1300, 600));
  // A SetBounds from the program ignores CanResize but still obeys the minimum: the width goes
  // from 900 to 1024, and the height of 700 is kept.
  window->SetBounds(CefRect(20, 30, 900, 700));
  EXPECT_EQ(window->GetBounds(), CefRect(20, 30, 1024, 700));
}

TEST_F(ViewsBoundsTest, UserActionsFollowTheStateAndTheDelegate) {
  CefRefPtr<RecordingWindowDelegate> delegate;
  CefRefPtr<CefWindow> window = Open(delegate);
  window->SetBounds(CefRect(10, 10, 400, 300));
  delegate->can_minimize = false;
  delegate->can_maximize = false;
  // Both actions are refused while the delegate says no, and the window's state stays as it was.
  EXPECT_FALSE(driver_->UserMinimize(window));
  EXPECT_FALSE(driver_->UserMaximize(window));
  EXPECT_FALSE(window->IsMinimized());
  delegate->can_minimize = true;
  ASSERT_TRUE(driver_->UserMinimize(window));
  EXPECT_TRUE(window->IsMinimized());
  EXPECT_TRUE(driver_->Inspect(window).minimized);
  // A minimized window keeps its bounds and is neither moved nor resized.
  EXPECT_EQ(window->GetBounds(), CefRect(10, 10, 400, 300));
  // Moving needs the normal show state, so a minimized window refuses both a move and a resize.
  EXPECT_FALSE(driver_->UserMove(window, 0, 0));
  EXPECT_FALSE(driver_->UserResize(window, 800, 600));
  window->Restore();
  EXPECT_FALSE(window->IsMinimized());
  // A hidden window is out of the user's reach.
  window->Hide();
  // Once hidden, the window refuses both a user move and a user close.
  EXPECT_FALSE(driver_->UserMove(window, 0, 0));
  EXPECT_FALSE(driver_->UserClose(window));
}

TEST_F(ViewsBoundsTest, DisplaysInTheConfiguredOrderWithFullBounds) {
  driver_->SetDisplays(kTwo, 1);
  std::vector<CefRefPtr<CefDisplay>> displays;
  CefDisplay::GetAllDisplays(displays);
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(CefDisplay::GetDisplayCount(), 2u);
  EXPECT_EQ(displays[0]->GetBounds(), CefRect(0, 0, 1366, 768));
  EXPECT_EQ(displays[1]->GetBounds(), CefRect(1366, 0, 2560, 1440));
  EXPECT_EQ(displays[1]->GetWorkArea(), CefRect(1366, 0, 2560, 1400));
  CefRefPtr<CefDisplay> primary = CefDisplay::GetPrimaryDisplay();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->GetBounds(), CefRect(1366, 0, 2560, 1440));
  // Display ids follow the list position, so the primary display's id equals that of its entry in
  // the list.
  EXPECT_EQ(primary->GetID(), displays[1]->GetID());

  driver_->SetDisplays(kNone);
  // GetAllDisplays clears the vector first, so the old two entries do not remain.
  CefDisplay::GetAllDisplays(displays);
  EXPECT_TRUE(displays.empty());
  EXPECT_FALSE(CefDisplay::GetPrimaryDisplay());
  EXPECT_EQ(CefDisplay::GetDisplayCount(), 0u);
}

// There is no fixture here, so the runtime is never initialized and each call must fail.
TEST(ViewsThreadTest, ViewsRefuseToWorkOffTheUiThread) {
  // Before CefInitialize no thread is the UI thread.
  EXPECT_FALSE(CefBrowserView::Create(
      nullptr, "about:blank", CefBrowserSettings(), nullptr, nullptr, nullptr));
  EXPECT_FALSE(CefWindow::CreateTopLevelWindow(nullptr));
  EXPECT_FALSE(CefDisplay::GetPrimaryDisplay());
}

}  // namespace
