// The window manager over the engine's Views layer: reuse and replacement
// of the window by mode, the dialog switch, title, icon, visibility,
// bringing to front, the developer tools and the native facts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "client/cef_wrapper.h"
#include "client/common/system/default_win32_api.h"
#include "client/common/testing/log_capture.h"
#include "client/i18n/i18n.h"
#include "client/window_manager_base.h"
#include "client/windows_os_window_manager.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_command_line.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/recording_client.h"
#include "platform/win32/testing/temp_registry.h"
#include "platform/win32/window.h"

namespace kestrune::desktop {
namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::RecordingClient;

constexpr unsigned char kIconBytes[] = {0, 0, 1, 0, 1};
const platform_win32::IconResource kAppIcon(1, kIconBytes, sizeof(kIconBytes));

constexpr char kHome[] = "https://vexlor.example/home";
constexpr char kSignIn[] = "https://vexlor.example/signin";

// The standard wrapper with a command line of the test's choosing (null:
// none at all).
class TestCefWrapper : public CefWrapper {
 public:
  // Passing nullopt makes GetGlobalCommandLine return null, which exercises ShowWindow's path with
  // no command line at all.
  explicit TestCefWrapper(std::optional<std::string> line) : line_(line) {}
  CefRefPtr<CefCommandLine> GetGlobalCommandLine() override {
    if (!line_) return nullptr;
    CefRefPtr<CefCommandLine> command_line =
        CefCommandLine::CreateCommandLine();
    command_line->InitFromString(*line_);
    return command_line;
  }

 private:
  std::optional<std::string> line_;
};

class WindowManagerTest : public ::testing::Test {
 protected:
  // The English catalog supplies the expected title "Vexlor Orrendel", and CEF must be initialized
  // before the driver is created and given canned responses for both URLs.
  void SetUp() override {
    ASSERT_TRUE(registry_.ok());
    i18n::Initialize("en");
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    driver_->SetResponse(kHome, 200, "home");
    driver_->SetResponse(kSignIn, 200, "signin");
    client_ = new RecordingClient();
  }
  // The manager is released before CefShutdown so its destructor, which flushes the pacers, still
  // runs while CEF is up.
  void TearDown() override {
    manager_ = nullptr;
    CefShutdown();
    driver_.reset();
    i18n::Deinitialize();
  }
  void Make(std::optional<std::string> line) {
    manager_ =
        new WindowsOsWindowManager(std::make_unique<TestCefWrapper>(line),
                                   std::make_unique<DefaultWin32Api>());
  }
  // Running the driver until idle lets window creation and stale-window closing finish before the
  // test inspects any windows.
  void Show(const std::string& url, int mode) {
    manager_->ShowWindow(url, mode, client_);
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
  std::vector<CefRefPtr<CefWindow>> Windows() { return driver_->Windows(); }

  platform_win32::TempRegistry registry_{"window_manager_test"};
  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RecordingClient> client_;
  CefRefPtr<WindowManager> manager_;
};

// In the table, width 1440 marks the main window and 856 the dialog; `replaced` says whether
// ShowWindow built a new window.
TEST_F(WindowManagerTest, ModesWithAndWithoutTheDialogSwitch) {
  const struct {
    std::string name;
    std::optional<std::string> command_line;
    std::vector<int> modes;
    // After each ShowWindow: the window's width and whether it is new.
    std::vector<int> widths;
    std::vector<bool> replaced;
  } cases[] = {
      {"no switch: always the main window",
       "client.exe",
       {0, 1, 0},
       {1440, 1440, 1440},
       {true, false, false}},
      {"no command line at all",
       std::nullopt,
       {0, 1},
       {1440, 1440},
       {true, false}},
      {"switch: the dialog replaces the main window and back",
       "client.exe --allow_dialog_mode",
       {0, 1, 1, 0},
       {1440, 856, 856, 1440},
       {true, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.command_line);
    CefRefPtr<CefWindow> previous;
    for (size_t i = 0; i < c.modes.size(); ++i) {
      SCOPED_TRACE(i);
      testing::LogCapture log;
      // The URL follows the requested mode, so GetCurrentUrl also shows which URL was loaded on
      // the reuse path.
      const std::string url = c.modes[i] == 1 ? kSignIn : kHome;
      Show(url, c.modes[i]);
      ASSERT_EQ(Windows().size(), 1u) << "the stale window closed";
      CefRefPtr<CefWindow> window = Windows().front();
      const platform_cef::views::WindowState state = driver_->Inspect(window);
      EXPECT_EQ(state.bounds.width, c.widths[i]);
      EXPECT_EQ(state.title, "Vexlor Orrendel");
      EXPECT_TRUE(state.visible);
      EXPECT_EQ(manager_->GetCurrentUrl(), url);
      // A window counts as new on the first show, or when it is a different object from the
      // previous one.
      const bool replaced = !previous || previous.get() != window.get();
      EXPECT_EQ(replaced, c.replaced[i]);
      if (!replaced) {
        EXPECT_TRUE(
            log.Contains("WindowManager: Redirect to url in current window"));
      } else if (previous) {
        // On replacement, the stale-window close must be logged before the new window is reported;
        // the previous mode is only used with the switch on, where the requested and effective
        // modes agree.
        const std::vector<std::string> texts = log.Texts();
        const auto stale =
            std::find(texts.begin(), texts.end(),
                      "WindowManager: Call to close stale window - mode " +
                          std::to_string(c.modes[i - 1]));
        const auto shown = std::find(texts.begin(), texts.end(),
                                     "WindowManager: new window shown - mode " +
                                         std::to_string(c.modes[i]));
        EXPECT_NE(stale, texts.end());
        EXPECT_NE(shown, texts.end());
        EXPECT_LT(stale - texts.begin(), shown - texts.begin());
      } else {
        EXPECT_FALSE(
            log.AnyLineContains("WindowManager: Call to close stale window"));
      }
      previous = window;
    }
    // The last window is closed so the next case starts with no windows; Make then replaces the
    // manager.
    previous->Close();
    ASSERT_TRUE(driver_->RunUntilIdle());
  }
}

TEST_F(WindowManagerTest, IconHandleAndProcess) {
  Make("client.exe");
  // Before any window exists, even the Windows manager has no handle to report.
  EXPECT_EQ(manager_->GetWindowHandle(), nullptr);
  Show(kHome, 0);
  CefRefPtr<CefWindow> window = Windows().front();
  const platform_cef::views::WindowState state = driver_->Inspect(window);
  EXPECT_EQ(state.big_icon, 1);
  EXPECT_EQ(state.small_icon, 0);
  EXPECT_EQ(manager_->GetWindowHandle(), state.handle);
  EXPECT_NE(state.handle, nullptr);
  EXPECT_EQ(manager_->GetProcessId(), static_cast<DWORD>(getpid()));

  // The plain base with an unmodified wrapper reports no handle and process id 0, unlike the
  // Windows subclass.
  CefRefPtr<WindowManager> base =
      new WindowManagerBase(std::make_unique<CefWrapper>());
  EXPECT_EQ(base->GetWindowHandle(), nullptr);
  EXPECT_EQ(base->GetProcessId(), 0u);
}

TEST_F(WindowManagerTest, VisibilityAndBringToFront) {
  Make("client.exe");
  // Before the first Show, every query reports nothing and BringToFront must not fail.
  EXPECT_EQ(manager_->GetWindowVisibility(), kVisibilityUnknown);
  EXPECT_EQ(manager_->GetCurrentUrl(), std::nullopt);
  manager_->BringToFront();  // Nothing to bring.
  Show(kHome, 0);
  CefRefPtr<CefWindow> window = Windows().front();
  const struct {
    std::string name;
    bool (CefTestDriver::*action)(CefRefPtr<CefWindow>);
    int visibility;
  } cases[] = {
      {"minimized", &CefTestDriver::UserMinimize, kVisibilityMinimized},
      {"restored", &CefTestDriver::UserRestore, kVisibilityNormal},
      {"maximized", &CefTestDriver::UserMaximize, kVisibilityNormal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the driver method chosen by the case; maximized still reads as normal, because only
    // minimized is told apart.
    ASSERT_TRUE(((*driver_).*c.action)(window));
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_EQ(manager_->GetWindowVisibility(), c.visibility);
  }
  ASSERT_TRUE(driver_->UserRestore(window));
  ASSERT_TRUE(driver_->UserMinimize(window));
  // Another window is added so that ours is not in front; BringToFront must then both restore it
  // and bring it forward.
  platform_win32::AddWindow(L"another");  // Not the foreground yet.
  manager_->BringToFront();
  ASSERT_TRUE(driver_->RunUntilIdle());
  const platform_cef::views::WindowState state = driver_->Inspect(window);
  EXPECT_FALSE(state.minimized);
  EXPECT_TRUE(state.foreground);
}

TEST_F(WindowManagerTest, ClosedWindowIsReplacedOnTheNextShow) {
  Make("client.exe");
  Show(kHome, 0);
  CefRefPtr<CefWindow> first = Windows().front();
  // After a user close, ShowWindow cannot reuse the old browser, so the next Show builds a window
  // without logging a stale close.
  ASSERT_TRUE(driver_->UserClose(first));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(manager_->GetCurrentUrl(), std::nullopt);
  EXPECT_EQ(manager_->GetWindowVisibility(), kVisibilityUnknown);
  manager_->ShowDevTools();  // No browser: nothing.
  testing::LogCapture log;
  Show(kHome, 0);
  ASSERT_EQ(Windows().size(), 1u);
  EXPECT_NE(Windows().front().get(), first.get());
  EXPECT_FALSE(log.AnyLineContains("Call to close stale window"));
}

TEST_F(WindowManagerTest, DevToolsOpenForTheCurrentBrowser) {
  Make("client.exe");
  Show(kHome, 0);
  testing::LogCapture log;
  manager_->ShowDevTools();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_TRUE(log.Contains("Opening devtools window"));
  ASSERT_FALSE(driver_->Browsers().empty());
  // One request opens the developer tools exactly once for the browser that is showing.
  EXPECT_EQ(driver_->DevToolsShown(driver_->Browsers().front()), 1);
}

// A page asks for a URL in the window, or for the developer tools, as often
// as it likes: each ask is still done, but its line is logged up to 100
// times per 10 s of the steady clock, then counted, the counts logged with
// the next line or when asked.
TEST_F(WindowManagerTest, APagesAsksAreDoneEachTimeAndTheirLinesPaced) {
  struct Kind {
    std::string name;
    std::function<void(WindowManager&)> ask;
    std::string line;
    std::string count_line;
  };
  const Kind kinds[] = {
      {"Redirect",
       [](WindowManager& manager) {
         // The null client is never used here: mode 0 matches the shown window, so every call
         // takes the reuse path.
         manager.ShowWindow(kSignIn, kMainWindowMode, nullptr);
       },
       "WindowManager: Redirect to url in current window",
       "Redirects to a url in the current window: "},
      {"DevTools", [](WindowManager& manager) { manager.ShowDevTools(); },
       "Opening devtools window", "Devtools window requests: "},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Time starts one hour in, and each burst sets `now` to an offset from there; the captured
    // reference lets the lambda below see every change.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    const std::chrono::steady_clock::time_point start = now;
    // The command line "x" has no dialog switch, so every ask stays in the main window.
    manager_ = new WindowManagerBase(std::make_unique<TestCefWrapper>("x"),
                                     [&now] { return now; });
    Show(kHome, 0);
    testing::LogCapture log;
    // 150 at once, one 10 s later, 150 at once 10 s after that; then the
    // count of the last 50.
    const struct {
      int at_s;
      int asks;
    } bursts[] = {{0, 150}, {10, 1}, {20, 150}};
    for (const auto& burst : bursts) {
      now = start + std::chrono::seconds(burst.at_s);
      for (int i = 0; i < burst.asks; ++i) kind.ask(*manager_);
    }
    manager_->LogPendingReports();
    ASSERT_TRUE(driver_->RunUntilIdle());
    // Trace: at 0 s, 100 lines are logged and 50 counted; at 10 s a new interval logs one line
    // carrying "51 more"; at 20 s, 100 lines are logged and 50 counted, and LogPendingReports logs
    // the count line with those 50.
    std::vector<std::string> expected(100, kind.line);
    expected.push_back(kind.line + " (51 more since the last report)");
    for (int i = 0; i < 100; ++i) expected.push_back(kind.line);
    expected.push_back(
        absl::StrCat(kind.count_line, "50 more since the last report"));
    std::vector<std::string> lines;
    for (const std::string& text : log.Texts()) {
      if (absl::StartsWith(text, kind.line) ||
          absl::StartsWith(text, kind.count_line)) {
        lines.push_back(text);
      }
    }
    EXPECT_EQ(lines, expected);
    if (kind.name == "DevTools") {
      ASSERT_FALSE(driver_->Browsers().empty());
      // 150 + 1 + 150 = 301 openings: every ask is done, including those whose lines were only
      // counted.
      EXPECT_EQ(driver_->DevToolsShown(driver_->Browsers().back()), 301);
    } else {
      EXPECT_EQ(manager_->GetCurrentUrl(), kSignIn);
    }
    // Nothing is left for the end.
    log.Clear();
    // Releasing the manager runs its destructor, which must log no count line because
    // LogPendingReports already flushed them.
    manager_ = nullptr;
    ASSERT_TRUE(driver_->RunUntilIdle());
    EXPECT_FALSE(log.AnyLineContains(kind.count_line));
  }
}

}  // namespace
}  // namespace kestrune::desktop
