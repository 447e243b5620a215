// The main and dialog window delegates through the engine's Views layer:
// where the main window opens for each stored value and arrangement of
// displays, what a close stores, and the dialog's fixed size. The registry
// is a real one of the test's own; the displays are the driver's.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "base/log/log.h"
#include "client/common/ui/delegates/display_utils_impl.h"
#include "client/common/ui/delegates/window_delegate_factory.h"
#include "client/common/ui/delegates/window_status.pb.h"
#include "client/common/ui/delegates/window_storage_utils_win.h"
#include "client/win/utils/registry_utils_win.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/recording_client.h"
#include "platform/cef/views_engine.h"
#include "platform/win32/testing/temp_registry.h"

namespace kestrune::desktop {
namespace {

using ::orrendel::kestrune::client::internal::WindowStatus;
using platform_cef::CefTestDriver;
using platform_cef::testing::RecordingClient;
using platform_cef::views::DisplayConfig;

// Each DisplayConfig pairs a display's full bounds with its work area. Here the work area is 40
// pixels shorter, which is what centring uses.
const std::vector<DisplayConfig> kFullHd = {
    {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1040)}};
const std::vector<DisplayConfig> kLaptop = {
    {CefRect(0, 0, 1366, 768), CefRect(0, 0, 1366, 728)}};
// A second display right of the primary one.
const std::vector<DisplayConfig> kTwoSideBySide = {
    {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1040)},
    {CefRect(1920, 0, 2560, 1440), CefRect()}};
// A second display left of the primary one, at negative x.
const std::vector<DisplayConfig> kTwoWithNegative = {
    {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1040)},
    {CefRect(-1280, 0, 1280, 1024), CefRect()}};
const std::vector<DisplayConfig> kNone = {};

// Keeps the text of every log entry sent while it exists, so a check sees only messages logged
// after it was declared. The mutex guards lines_ because Send may run on whichever thread logs,
// while Contains and All run on the test's thread.
class LogCapture : public klog::LogSink {
 public:
  // Registration in the constructor and removal in the destructor bound the capture to this
  // object's scope.
  LogCapture() { klog::AddLogSink(this); }
  ~LogCapture() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(entry.text);
  }
  bool Contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (absl::StrContains(line, text)) return true;
    }
    return false;
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Sets all four fields, but any that are zero are left out of the serialized bytes, as the origin
// case relies on.
WindowStatus Status(int x, int y, int width, int height) {
  WindowStatus status;
  status.set_x(x);
  status.set_y(y);
  status.set_width(width);
  status.set_height(height);
  return status;
}

// Each test runs against a temporary registry root of its own, with CEF initialized and a driver
// that answers the page load. TearDown shuts CEF down before releasing the driver, the reverse of
// SetUp.
class WindowDelegatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_.ok());
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    // Every window's browser view loads this URL, answered by the driver with status 200 and body
    // "a".
    driver_->SetResponse("https://a.example/", 200, "a");
    client_ = new RecordingClient();
  }
  void TearDown() override {
    CefShutdown();
    driver_.reset();
  }

  // Mode 0 gives the main window and 1 the dialog, through the same factory the client uses.
  // RunUntilIdle lets creation, placement and the load finish before any inspection; view_ holds a
  // reference to the view.
  CefRefPtr<CefWindow> Open(int mode) {
    view_ =
        CefBrowserView::Create(client_, "https://a.example/",
                               CefBrowserSettings(), nullptr, nullptr, nullptr);
    CefRefPtr<CefWindow> window =
        CefWindow::CreateTopLevelWindow(CreateWindowDelegate(mode, view_));
    EXPECT_TRUE(driver_->RunUntilIdle());
    return window;
  }
  // Writes under the same value name the delegate reads, in whichever registry root is current.
  void Store(const WindowStatus& status) {
    ASSERT_TRUE(WriteProtoToRegistry(kWindowStatusValueName, status).ok());
  }
  absl::StatusOr<WindowStatus> Stored() {
    return ReadProtoFromRegistry<WindowStatus>(kWindowStatusValueName);
  }
  // Goes through the user's close path, which is where the main window saves its bounds. Waiting
  // until idle means both the save and the destruction are done before a test reads the registry
  // or the log.
  void CloseAndWait(CefRefPtr<CefWindow> window) {
    ASSERT_TRUE(driver_->UserClose(window));
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_FALSE(driver_->Inspect(window).exists);
  }

  platform_win32::TempRegistry registry_{"window_delegates_test"};
  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RecordingClient> client_;
  CefRefPtr<CefBrowserView> view_;
};

// stored writes a serialized WindowStatus, while stored_bytes writes raw bytes that need not
// parse. log is a substring that must appear among the captured lines.
struct OpenCase {
  std::string name;
  const std::vector<DisplayConfig>* displays;
  // Nothing stored when both are unset.
  std::optional<WindowStatus> stored;
  std::optional<std::string> stored_bytes;
  CefRect expected;
  std::string log;
};

TEST_F(WindowDelegatesTest, MainWindowOpensAtStoredBoundsOrTheDefault) {
  // The default is 1440x810 centred in the 1920x1040 work area at ((1920-1440)/2, (1040-810)/2) =
  // (240, 115). Fit is judged against a display's full bounds: 720 + 1200 = 1920 ends on the right
  // edge and is kept, 721 ends at 1921 and is refused, and 281 + 800 = 1081 passes the 1080
  // bottom. A value that reads and passes the storage checks but fits no display logs status=OK. A
  // negative position such as a maximized frame's -8 fails with OUT_OF_RANGE, even where a display
  // lies there.
  const OpenCase cases[] = {
      {"first start: centred default on the work area",
       &kFullHd,
       {},
       {},
       CefRect(240, 115, 1440, 810),
       "Unable to restore previous window bounds (status=INVALID_ARGUMENT: "
       "Unable to parse proto value from registry value"},
      {"stored bounds restored as they are",
       &kFullHd,
       Status(100, 50, 1200, 800),
       {},
       CefRect(100, 50, 1200, 800),
       "Restoring previous window bounds: pos(100, 50), size(1200, 800)"},
      {"stored at the origin (x and y not written)",
       &kFullHd,
       Status(0, 0, 1024, 600),
       {},
       CefRect(0, 0, 1024, 600),
       "Restoring previous window bounds: pos(0, 0), size(1024, 600)"},
      {"a maximized frame's bounds are refused",
       &kFullHd,
       Status(-8, -8, 1936, 1056),
       {},
       CefRect(240, 115, 1440, 810),
       // The status's text of several lines stays on the one line.
       "(status=OUT_OF_RANGE: Restored window position or size is invalid: "
       "x: -8\\ny: -8\\nwidth: 1936\\nheight: 1056\\n), setting default "
       "size"},
      {"right edge on the display's right edge",
       &kFullHd,
       Status(720, 0, 1200, 800),
       {},
       CefRect(720, 0, 1200, 800),
       "Restoring previous window bounds: pos(720, 0)"},
      {"one pixel beyond the right edge",
       &kFullHd,
       Status(721, 0, 1200, 800),
       {},
       CefRect(240, 115, 1440, 810),
       "Unable to restore previous window bounds (status=OK), setting default "
       "size"},
      {"bottom edge one pixel beyond",
       &kFullHd,
       Status(0, 281, 1200, 800),
       {},
       CefRect(240, 115, 1440, 810),
       "(status=OK)"},
      {"zero width",
       &kFullHd,
       Status(10, 10, 0, 800),
       {},
       CefRect(240, 115, 1440, 810),
       "status=OUT_OF_RANGE"},
      {"on the secondary display",
       &kTwoSideBySide,
       Status(2000, 100, 1200, 800),
       {},
       CefRect(2000, 100, 1200, 800),
       "Restoring previous window bounds: pos(2000, 100)"},
      {"spanning both displays",
       &kTwoSideBySide,
       Status(1800, 100, 1200, 800),
       {},
       CefRect(240, 115, 1440, 810),
       "(status=OK)"},
      {"a negative position on a display left of the primary",
       &kTwoWithNegative,
       Status(-1200, 100, 1100, 800),
       {},
       CefRect(240, 115, 1440, 810),
       "status=OUT_OF_RANGE"},
      // 1400 x 576 asked; the minimum height wins, and a window wider than
      // the work area starts at its left edge.
      {"laptop display: the default from its left edge",
       &kLaptop,
       {},
       {},
       CefRect(0, 64, 1400, 600),
       "Unable to restore previous window bounds"},
      {"no display: the fallback size",
       &kNone,
       {},
       {},
       CefRect(0, 0, 1440, 810),
       "Unable to restore previous window bounds"},
      {"no display: stored bounds fit nowhere",
       &kNone,
       Status(100, 50, 1200, 800),
       {},
       CefRect(0, 0, 1440, 810),
       "(status=OK)"},
      {"bytes that do not parse",
       &kFullHd,
       {},
       std::string("\x08\xff\xff", 3),
       CefRect(240, 115, 1440, 810),
       "status=INVALID_ARGUMENT"},
      {"a sum beyond 32 bits",
       &kFullHd,
       Status(100, 100, INT_MAX, INT_MAX),
       {},
       CefRect(240, 115, 1440, 810),
       "(status=OK)"},
      {"positions near the limit",
       &kFullHd,
       Status(INT_MAX, INT_MAX, 1200, 800),
       {},
       CefRect(240, 115, 1440, 810),
       "(status=OK)"},
  };
  // The expected bounds and log depend only on the case's displays and stored value, because each
  // case gets a fresh registry.
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    driver_->SetDisplays(*c.displays);
    {
      // Each case starts from an empty registry of its own.
      platform_win32::TempRegistry registry("window_delegates_case");
      ASSERT_TRUE(registry.ok());
      // With neither set nothing is written; the first-start case shows that a missing value also
      // surfaces as INVALID_ARGUMENT from the parse step.
      if (c.stored) {
        Store(*c.stored);
      } else if (c.stored_bytes) {
        // The bytes go in exactly as given, so the delegate's read meets a value no serializer
        // produced.
        ASSERT_TRUE(WriteRegistryBinaryValue(
                        kWindowStatusValueName,
                        reinterpret_cast<const BYTE*>(c.stored_bytes->data()),
                        static_cast<DWORD>(c.stored_bytes->size()))
                        .ok());
      }
      // Declared before Open so the restore or default message is captured.
      LogCapture log;
      CefRefPtr<CefWindow> window = Open(0);
      const platform_cef::views::WindowState state = driver_->Inspect(window);
      // In the laptop case the 576 height rises to 600, and (728 - 600) / 2 = 64 gives y. With no
      // display at all, the fallback 1440x810 sits at the origin whatever was stored. The INT_MAX
      // cases need the fit check to add position and size without wrapping past 32 bits.
      EXPECT_EQ(state.bounds, c.expected);
      EXPECT_TRUE(log.Contains(c.log)) << log.All();
      // The window is shown, brought to the front and has a live browser with focus on every path,
      // the default one included.
      EXPECT_TRUE(state.visible);
      EXPECT_TRUE(state.foreground);
      EXPECT_TRUE(state.browser_focused);
      EXPECT_NE(state.browser_id, 0);
      // The 1024 x 600 floor is reported whatever bounds the window opened at.
      EXPECT_EQ(state.minimum_size, CefSize(1024, 600));
      CloseAndWait(window);
    }
    // The case's registry is gone; never fall back to the user's own.
    setenv("KS_REGISTRY_DIR", registry_.root().c_str(), 1);
  }
}

// Each case opens the main window at a stored (5, 6, 1100, 700), moves and resizes it to (100, 50,
// 1200, 800), and then optionally maximizes or minimizes it before closing. Only the plain case
// may overwrite the stored value.
TEST_F(WindowDelegatesTest, CloseStoresTheNormalBoundsOnly) {
  struct Case {
    std::string name;
    bool maximize;
    bool minimize;
    std::optional<WindowStatus> expected;  // Unset: the earlier value stays.
    std::string log;
  };
  const Case cases[] = {
      {"normal window", false, false, Status(100, 50, 1200, 800),
       "Saved window state: pos(100, 50), size(1200, 800)"},
      {"maximized", true, false, {}, "Not saving unsupported window state"},
      {"minimized", false, true, {}, "Not saving unsupported window state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_->SetDisplays(kFullHd);
    // The cases share the fixture's registry, so storing here resets whatever the previous case
    // saved. This value is both the opening bounds and the one a refused save must leave behind.
    Store(Status(5, 6, 1100, 700));
    CefRefPtr<CefWindow> window = Open(0);
    ASSERT_TRUE(driver_->UserMove(window, 100, 50));
    ASSERT_TRUE(driver_->UserResize(window, 1200, 800));
    if (c.maximize) {
      ASSERT_TRUE(driver_->UserMaximize(window));
    }
    if (c.minimize) {
      ASSERT_TRUE(driver_->UserMinimize(window));
    }
    // Created after Open so only messages from the close are checked.
    LogCapture log;
    CloseAndWait(window);
    EXPECT_TRUE(log.Contains(c.log)) << log.All();
    absl::StatusOr<WindowStatus> stored = Stored();
    ASSERT_TRUE(stored.ok()) << stored.status();
    const WindowStatus expected =
        c.expected ? *c.expected : Status(5, 6, 1100, 700);
    // Protobuf messages have no operator==, so the text forms are compared; this covers all four
    // fields at once.
    EXPECT_EQ(stored->DebugString(), expected.DebugString());
  }
}

// The close saves (2100, 200, 1300, 900), which fits the second display (2100 + 1300 = 3400 <=
// 1920 + 2560, 200 + 900 = 1100 <= 1440), so the next Open restores it unchanged.
TEST_F(WindowDelegatesTest, ReopenedMainWindowReturnsWhereItWasClosed) {
  driver_->SetDisplays(kTwoSideBySide);
  CefRefPtr<CefWindow> first = Open(0);
  ASSERT_TRUE(driver_->UserMove(first, 2100, 200));
  ASSERT_TRUE(driver_->UserResize(first, 1300, 900));
  CloseAndWait(first);
  CefRefPtr<CefWindow> second = Open(0);
  EXPECT_EQ(driver_->Inspect(second).bounds, CefRect(2100, 200, 1300, 900));
}

TEST_F(WindowDelegatesTest, FailedSaveIsLoggedAndTheWindowClosesAnyway) {
  driver_->SetDisplays(kFullHd);
  CefRefPtr<CefWindow> window = Open(0);
  // A registry root below a file cannot be written.
  setenv("KS_REGISTRY_DIR", "/dev/null/registry", 1);
  LogCapture log;
  // The check inside CloseAndWait that the window no longer exists is what shows a failed write
  // does not hold up the close.
  CloseAndWait(window);
  EXPECT_TRUE(log.Contains("Failed to save window state: ")) << log.All();
}

// The dialog is 856x610 centred in the work area: (1920-856)/2 = 532 and (1040-610)/2 = 215 on
// full HD, and (1366-856)/2 = 255 and (728-610)/2 = 59 on the laptop. Neither the stored value nor
// a move changes what is saved.
TEST_F(WindowDelegatesTest, DialogIsFixedAndStoresNothing) {
  const struct {
    std::string name;
    const std::vector<DisplayConfig>* displays;
    CefRect expected;
  } cases[] = {
      {"full HD", &kFullHd, CefRect(532, 215, 856, 610)},
      {"laptop", &kLaptop, CefRect(255, 59, 856, 610)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver_->SetDisplays(*c.displays);
    // A stored value is present so that ignoring it is observable: the dialog neither opens there
    // nor overwrites it.
    Store(Status(5, 6, 1100, 700));
    LogCapture log;
    CefRefPtr<CefWindow> window = Open(1);
    const platform_cef::views::WindowState state = driver_->Inspect(window);
    EXPECT_EQ(state.bounds, c.expected);
    EXPECT_FALSE(state.resizable);
    EXPECT_TRUE(state.visible);
    EXPECT_TRUE(state.foreground);
    EXPECT_TRUE(state.browser_focused);
    EXPECT_TRUE(log.Contains("Dialog window created"));
    // The driver refuses to resize a window that is not resizable, while the move on the next line
    // is allowed.
    EXPECT_FALSE(driver_->UserResize(window, 1000, 700));
    ASSERT_TRUE(driver_->UserMove(window, 10, 20));
    CloseAndWait(window);
    EXPECT_TRUE(log.Contains("Dialog window destroyed"));
    EXPECT_FALSE(log.Contains("Saved window state"));
    absl::StatusOr<WindowStatus> stored = Stored();
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->DebugString(), Status(5, 6, 1100, 700).DebugString());
  }
}

// Random bytes and extreme values in the stored value: the window opens
// either wholly on the display (the value was valid) or at the default.
TEST_F(WindowDelegatesTest, HostileStoredBoundsGiveTheDefaultOrAFit) {
  driver_->SetDisplays(kFullHd);
  // A fixed seed makes every run see the same 200 values.
  std::mt19937 random(19);
  const int extremes[] = {
      INT_MIN, INT_MIN + 1,    -1,          0,      1, 1079, 1080,
      1920,    INT_MAX - 1920, INT_MAX - 1, INT_MAX};
  // Even iterations store 0 to 23 random bytes. Odd ones store a well-formed value built from edge
  // numbers, such as INT_MAX - 1920, where adding a size first crosses the 32-bit limit.
  for (int i = 0; i < 200; ++i) {
    std::string bytes;
    if (i % 2 == 0) {
      bytes.resize(random() % 24);
      for (char& b : bytes) b = static_cast<char>(random());
    } else {
      auto pick = [&] { return extremes[random() % std::size(extremes)]; };
      Status(pick(), pick(), pick(), pick()).SerializeToString(&bytes);
    }
    // Every iteration overwrites the value, so whatever the previous window's close left there
    // does not carry over.
    ASSERT_TRUE(
        WriteRegistryBinaryValue(kWindowStatusValueName,
                                 reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()))
            .ok());
    CefRefPtr<CefWindow> window = Open(0);
    const CefRect bounds = driver_->Inspect(window).bounds;
    WindowStatus parsed;
    // Restates the storage checks and the fit against the display's full bounds. When parsing
    // fails the && stops at the first test, and parsed serves only for the failure message.
    const bool valid =
        parsed.ParseFromString(bytes) && parsed.x() >= 0 && parsed.y() >= 0 &&
        parsed.width() >= 1 && parsed.height() >= 1 &&
        RectContains(
            CefRect(0, 0, 1920, 1080),
            CefRect(parsed.x(), parsed.y(), parsed.width(), parsed.height()));
    // Restored bounds still meet the window's minimum size.
    const CefRect expected =
        valid ? CefRect(parsed.x(), parsed.y(), std::max(parsed.width(), 1024),
                        std::max(parsed.height(), 600))
              : CefRect(240, 115, 1440, 810);
    EXPECT_EQ(bounds, expected)
        << bounds.x << "," << bounds.y << " " << bounds.width << "x"
        << bounds.height << " from " << parsed.ShortDebugString();
    window->Close();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

// Containment includes both far edges and treats an empty inner rectangle as outside. Edges are
// computed without 32-bit wrapping: the outer rectangle at INT_MIN with size INT_MAX covers up to
// -2 (INT_MIN + INT_MAX = -1 is its exclusive end), so (-2, -2, 1, 1) is inside and (-1, -1, 1, 1)
// is not.
TEST(RectContainsTest, EdgesAndValuesNearTheLimits) {
  const struct {
    CefRect outer;
    CefRect inner;
    bool contained;
  } cases[] = {
      {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 1920, 1080), true},
      {CefRect(0, 0, 1920, 1080), CefRect(1, 0, 1920, 1080), false},
      {CefRect(0, 0, 1920, 1080), CefRect(0, 0, 0, 0), false},
      {CefRect(0, 0, 1920, 1080), CefRect(1919, 1079, 1, 1), true},
      {CefRect(0, 0, 1920, 1080), CefRect(1920, 0, 1, 1), false},
      {CefRect(-1280, 0, 1280, 1024), CefRect(-1280, 0, 1280, 1024), true},
      {CefRect(-1280, 0, 1280, 1024), CefRect(-1, 0, 2, 10), false},
      {CefRect(0, 0, 1920, 1080), CefRect(100, 100, INT_MAX, INT_MAX), false},
      {CefRect(0, 0, 1920, 1080), CefRect(INT_MAX, INT_MAX, INT_MAX, 1), false},
      {CefRect(0, 0, 1920, 1080), CefRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
       false},
      // A display whose far edge lies beyond 32 bits.
      {CefRect(INT_MAX - 100, 0, 1000, 1000), CefRect(INT_MAX - 50, 0, 500, 10),
       true},
      {CefRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX),
       CefRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX), true},
      {CefRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), CefRect(-2, -2, 1, 1),
       true},
      {CefRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), CefRect(-1, -1, 1, 1),
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RectContains(c.outer, c.inner), c.contained)
        << c.outer.x << "," << c.outer.y << "," << c.outer.width << ","
        << c.outer.height << " vs " << c.inner.x << "," << c.inner.y << ","
        << c.inner.width << "," << c.inner.height;
  }
}

// Serves a fixed list of displays through the wrapper's interface.
class FixedDisplays : public CefDisplayWrapper {
 public:
  explicit FixedDisplays(std::vector<CefRefPtr<CefDisplay>> displays)
      : displays_(std::move(displays)) {}
  void GetAllDisplays(std::vector<CefRefPtr<CefDisplay>>& displays) override {
    displays = displays_;
  }
  CefRefPtr<CefDisplay> GetPrimaryDisplay() override {
    // An empty list has no primary display, so this returns null rather than reading front().
    return displays_.empty() ? nullptr : displays_.front();
  }

 private:
  std::vector<CefRefPtr<CefDisplay>> displays_;
};

TEST(DisplayUtilsImplTest, DefaultSizeFromThePrimaryDisplay) {
  // Each expected size is three quarters of the primary display's full bounds, with the width
  // raised to 1400 where it falls short: 1366 → 1400 by 576, and 1280 → 1400 by 768. With no
  // display the result is 1440x810.
  const struct {
    const std::vector<DisplayConfig>* displays;
    int primary;
    CefSize expected;
  } cases[] = {
      {&kFullHd, 0, CefSize(1440, 810)},
      {&kLaptop, 0, CefSize(1400, 576)},
      {&kTwoSideBySide, 1, CefSize(1920, 1080)},
      {&kTwoWithNegative, 1, CefSize(1400, 768)},
      {&kNone, 0, CefSize(1440, 810)},
  };
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  {
    CefTestDriver driver;
    for (const auto& c : cases) {
      // The second argument picks which listed display is primary, which is why the two-display
      // cases size from the second display.
      driver.SetDisplays(*c.displays, c.primary);
      // A fresh instance per case reads the driver's displays as just set.
      DisplayUtilsImpl utils(std::make_unique<CefDisplayWrapper>());
      EXPECT_EQ(utils.GetDefaultWindowSize(), c.expected);
    }
    // CEF is shut down while the driver still exists, the same order as the fixture's TearDown.
    CefShutdown();
  }
}

TEST(WindowDelegateFactoryDeathTest, UnsupportedModeStops) {
  // Mode 2 is the first unsupported value; EXPECT_DEATH matches the CHECK message in the dying
  // process's output.
  EXPECT_DEATH(CreateWindowDelegate(2, nullptr), "Unsupported window mode");
}

}  // namespace
}  // namespace kestrune::desktop
