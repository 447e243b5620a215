// Browser views and top-level windows: creation order, the window table,
// the close protocol for the user, for a replaced window and for the end
// of the message loop, and SIGTERM in a child process running the loop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_engine.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/recording_client.h"
#include "platform/cef/views_test_util.h"
#include "platform/win32/termination.h"
#include "platform/win32/window.h"
#include "testing/test_waits.h"

namespace {

using ::orrendel::kestrune::testing::kHangTimeout;
using platform_cef::CefTestDriver;
using platform_cef::testing::RecordingClient;
using platform_cef::testing::RecordingWindowDelegate;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr unsigned char kIconBytes[] = {0, 0, 1, 0, 9};
const platform_win32::IconResource kIcon(1, kIconBytes, sizeof(kIconBytes));

// The events about windows and browsers' lives, without loads.
std::vector<std::string> Lifecycle(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    if (e.starts_with("window ") || e.starts_with("can close ") ||
        e.starts_with("do close ") || e.starts_with("created ") ||
        e.starts_with("before close ") || e.starts_with("mark ")) {
      out.push_back(e);
    }
  }
  return out;
}

std::size_t IndexOf(const std::vector<std::string>& events,
                    const std::string& event) {
  return std::find(events.begin(), events.end(), event) - events.begin();
}

class ViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    driver_->SetResponse("https://a.example/", 200, "a");
    client_ = new RecordingClient();
  }
  void TearDown() override {
    CefShutdown();
    driver_.reset();
  }

  struct Opened {
    CefRefPtr<CefBrowserView> view;
    CefRefPtr<RecordingWindowDelegate> delegate;
    CefRefPtr<CefWindow> window;
  };
  Opened Open(const std::string& name) {
    Opened opened;
    opened.view =
        CefBrowserView::Create(client_, "https://a.example/",
                               CefBrowserSettings(), nullptr, nullptr, nullptr);
    opened.delegate = new RecordingWindowDelegate(client_, opened.view, name);
    opened.window = CefWindow::CreateTopLevelWindow(opened.delegate);
    return opened;
  }
  // Runs the message loop with `start` as its first task, until the client
  // quits it; a watchdog ends a loop that would hang.
  void RunLoop(std::function<void()> start) {
    bool* timed_out = &timed_out_;
    CefPostTask(TID_UI, std::move(start));
    CefPostDelayedTask(
        TID_UI,
        [timed_out] {
          *timed_out = true;
          CefQuitMessageLoop();
        },
        10000);
    CefRunMessageLoop();
    EXPECT_FALSE(timed_out_) << "the loop did not end";
  }

  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RecordingClient> client_;
  bool timed_out_ = false;
};

TEST_F(ViewsTest, WindowIsCreatedInsideTheCallAndTheBrowserWithTheView) {
  CefRefPtr<CefBrowserView> view =
      CefBrowserView::Create(client_, "https://a.example/",
                             CefBrowserSettings(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->GetBrowser());
  EXPECT_FALSE(view->GetWindow());

  CefRefPtr<RecordingWindowDelegate> delegate =
      new RecordingWindowDelegate(client_, view, "w");
  delegate->add_view_when_created = false;
  CefRefPtr<CefWindow> window = CefWindow::CreateTopLevelWindow(delegate);
  ASSERT_TRUE(window);
  EXPECT_THAT(Lifecycle(client_->Events()), ElementsAre("window created w"));
  EXPECT_FALSE(view->GetBrowser()) << "no browser before AddChildView";

  window->AddChildView(view);
  CefRefPtr<CefBrowser> browser = view->GetBrowser();
  ASSERT_TRUE(browser);
  EXPECT_THAT(
      Lifecycle(client_->Events()),
      ElementsAre("window created w",
                  absl::StrCat("created ui ", browser->GetIdentifier())));
  EXPECT_EQ(view->GetWindow().get(), window.get());
  EXPECT_EQ(window->GetChildViewCount(), 1u);

  // A view joins one window only.
  Opened other = Open("other");
  other.window->AddChildView(view);
  EXPECT_EQ(other.window->GetChildViewCount(), 1u);
  EXPECT_EQ(view->GetWindow().get(), window.get());

  // The handle is a row of the window table, shared with the browser.
  HWND handle = window->GetWindowHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(browser->GetHost()->GetWindowHandle(), handle);
  window->SetTitle("Orrendel");
  ASSERT_TRUE(platform_win32::GetWindowInfo(handle).has_value());
  EXPECT_EQ(platform_win32::GetWindowInfo(handle)->title, L"Orrendel");
  EXPECT_EQ(window->GetTitle().ToString(), "Orrendel");
  auto icon = static_cast<HICON>(
      LoadImageW(nullptr, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(icon, nullptr);
  SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  window->Show();
  EXPECT_TRUE(SetForegroundWindow(handle));
  platform_cef::views::WindowState state = driver_->Inspect(window);
  EXPECT_TRUE(state.exists);
  EXPECT_EQ(state.big_icon, 1);
  EXPECT_EQ(state.small_icon, 0);
  EXPECT_EQ(state.title, "Orrendel");
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.foreground);
  EXPECT_FALSE(state.browser_focused);
  view->RequestFocus();
  EXPECT_TRUE(driver_->Inspect(window).browser_focused);
  EXPECT_EQ(driver_->Inspect(window).browser_id, browser->GetIdentifier());

  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "https://a.example/");
}

TEST_F(ViewsTest, UserCloseAsksTwiceThenClosesBrowserThenWindow) {
  Opened w = Open("w");
  ASSERT_TRUE(driver_->RunUntilIdle());
  CefRefPtr<CefBrowser> browser = w.view->GetBrowser();
  ASSERT_TRUE(browser);
  const int id = browser->GetIdentifier();
  HWND handle = w.window->GetWindowHandle();
  client_->Clear();

  ASSERT_TRUE(driver_->UserClose(w.window));
  EXPECT_THAT(client_->Events(), IsEmpty()) << "nothing inside the call";
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(
      Lifecycle(client_->Events()),
      ElementsAre("can close w false", "do close ui", "can close w true",
                  absl::StrCat("before close ui ", id), "window destroyed w"));
  EXPECT_EQ(w.delegate->destroyed, 1);
  EXPECT_FALSE(w.view->GetBrowser());
  EXPECT_FALSE(w.view->GetWindow());
  EXPECT_TRUE(w.window->IsClosed());
  EXPECT_EQ(w.window->GetWindowHandle(), nullptr);
  EXPECT_FALSE(platform_win32::GetWindowInfo(handle).has_value());
  EXPECT_FALSE(SetForegroundWindow(handle));
  EXPECT_FALSE(driver_->Inspect(w.window).exists);
  EXPECT_THAT(driver_->Windows(), IsEmpty());
  EXPECT_FALSE(driver_->UserClose(w.window));
}

TEST_F(ViewsTest, RefusedCloseLeavesTheWindowUntilTheDelegateAgrees) {
  Opened w = Open("w");
  w.delegate->refuse_close = true;
  ASSERT_TRUE(driver_->RunUntilIdle());
  client_->Clear();
  ASSERT_TRUE(driver_->UserClose(w.window));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(Lifecycle(client_->Events()), ElementsAre("can close w false"));
  EXPECT_TRUE(w.view->GetBrowser());
  EXPECT_FALSE(w.window->IsClosed());

  w.delegate->refuse_close = false;
  w.window->Close();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(w.delegate->destroyed, 1);
  EXPECT_FALSE(w.view->GetBrowser());
}

TEST_F(ViewsTest, TryCloseBrowserOfAHostedBrowserClosesItsWindowLater) {
  Opened w = Open("w");
  ASSERT_TRUE(driver_->RunUntilIdle());
  CefRefPtr<CefBrowser> browser = w.view->GetBrowser();
  const int id = browser->GetIdentifier();
  client_->Clear();
  EXPECT_FALSE(browser->GetHost()->TryCloseBrowser());
  EXPECT_THAT(client_->Events(), IsEmpty());
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(
      Lifecycle(client_->Events()),
      ElementsAre("do close ui", "can close w true",
                  absl::StrCat("before close ui ", id), "window destroyed w"));
}

TEST_F(ViewsTest, DoCloseTrueLeavesTheWindowForTheClientToClose) {
  client_->do_close_result = true;
  Opened w = Open("w");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const int id = w.view->GetBrowser()->GetIdentifier();
  client_->Clear();
  ASSERT_TRUE(driver_->UserClose(w.window));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(Lifecycle(client_->Events()),
              ElementsAre("can close w false", "do close ui"));
  EXPECT_FALSE(w.window->IsClosed());
  EXPECT_TRUE(w.view->GetBrowser());

  w.window->Close();
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_THAT(
      Lifecycle(client_->Events()),
      ElementsAre("can close w false", "do close ui", "can close w true",
                  absl::StrCat("before close ui ", id), "window destroyed w"));
}

TEST_F(ViewsTest, ReplacedWindowClosesAfterTheNewBrowserExistsAndLoopGoesOn) {
  Opened a = Open("a");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const int a_id = a.view->GetBrowser()->GetIdentifier();
  client_->Clear();

  Opened b;
  int b_id = 0;
  int open = 2;
  client_->on_before_close = [&](CefRefPtr<CefBrowser> browser) {
    if (--open == 0) {
      CefQuitMessageLoop();
    } else {
      // Runs only if the loop did not end with the stale browser.
      CefPostTask(TID_UI, [&] {
        client_->Add("mark still running");
        driver_->UserClose(b.window);
      });
    }
  };
  RunLoop([&] {
    // What the window manager does in one task: new view, close of the
    // stale browser, new window.
    b.view =
        CefBrowserView::Create(client_, "https://a.example/",
                               CefBrowserSettings(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(a.view->GetBrowser()->GetHost()->TryCloseBrowser());
    b.delegate = new RecordingWindowDelegate(client_, b.view, "b");
    b.window = CefWindow::CreateTopLevelWindow(b.delegate);
    b_id = b.view->GetBrowser()->GetIdentifier();
  });
  const std::vector<std::string> events = Lifecycle(client_->Events());
  EXPECT_THAT(
      events,
      ElementsAre("window created b", absl::StrCat("created ui ", b_id),
                  "do close ui", "can close a true",
                  absl::StrCat("before close ui ", a_id), "window destroyed a",
                  "mark still running", "can close b false", "do close ui",
                  "can close b true", absl::StrCat("before close ui ", b_id),
                  "window destroyed b"));
  EXPECT_EQ(a.delegate->destroyed, 1);
  EXPECT_EQ(b.delegate->destroyed, 1);
}

TEST_F(ViewsTest, LastWindowClosedByTheUserEndsTheLoop) {
  Opened a = Open("a");
  Opened b = Open("b");
  int open = 2;
  client_->on_before_close = [&](CefRefPtr<CefBrowser>) {
    if (--open == 0) CefQuitMessageLoop();
  };
  RunLoop([&] {
    driver_->UserClose(a.window);
    CefPostTask(TID_UI, [&] { driver_->UserClose(b.window); });
  });
  EXPECT_EQ(open, 0);
  EXPECT_EQ(a.delegate->destroyed, 1);
  EXPECT_EQ(b.delegate->destroyed, 1);
  EXPECT_THAT(driver_->Windows(), IsEmpty());
}

TEST_F(ViewsTest, ShutdownDestroysTheWindowsLeftOnce) {
  Opened a = Open("a");
  a.delegate->refuse_close = true;
  Opened b = Open("b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  CefShutdown();
  EXPECT_EQ(a.delegate->destroyed, 1);
  EXPECT_EQ(b.delegate->destroyed, 1);
  EXPECT_FALSE(a.view->GetBrowser());
  EXPECT_TRUE(a.window->IsClosed());
}

// The child's side of the SIGTERM test: two windows in the message loop,
// a client that quits on the last OnBeforeClose; writes "ready" once the
// loop runs and then every event, one a line.
[[noreturn]] void RunSignalledChild(int out, bool request_before_loop) {
  auto write_all = [out](const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(out, text.data() + done, text.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
  };
  if (!CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr)) _exit(2);
  CefRefPtr<RecordingClient> client = new RecordingClient();
  int open = 2;
  client->on_before_close = [&](CefRefPtr<CefBrowser>) {
    if (--open == 0) CefQuitMessageLoop();
  };
  std::vector<CefRefPtr<CefWindow>> windows;
  for (const char* name : {"a", "b"}) {
    CefRefPtr<CefBrowserView> view = CefBrowserView::Create(
        client, "about:blank", CefBrowserSettings(), nullptr, nullptr, nullptr);
    windows.push_back(CefWindow::CreateTopLevelWindow(
        new RecordingWindowDelegate(client, view, name)));
  }
  CefPostTask(TID_UI, [&] { write_all("ready\n"); });
  if (request_before_loop) {
    // As the client's entry does: held from the start, so this one waits
    // for the loop.
    platform_win32::HoldTerminationRequests();
    raise(SIGTERM);
  }
  CefRunMessageLoop();
  write_all(absl::StrJoin(Lifecycle(client->Events()), "\n") + "\n");
  CefShutdown();
  _exit(open == 0 ? 0 : 4);
}

// Forks a child that runs `body` with the write end of a pipe, reads all it
// writes until it closes (`on_output` sees the text so far after each
// read), and expects it to exit 0. `hang` bounds each wait for its output.
void RunChild(const std::function<void(int out)>& body, absl::Duration hang,
              const std::function<void(pid_t, const std::string&)>& on_output,
              std::string* output) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(5);
  }
  close(fds[1]);
  char buffer[4096];
  while (true) {
    pollfd poll_fd = {fds[0], POLLIN, 0};
    ASSERT_EQ(
        poll(&poll_fd, 1, static_cast<int>(absl::ToInt64Milliseconds(hang))), 1)
        << "the child hung: " << *output;
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n <= 0) break;
    output->append(buffer, static_cast<std::size_t>(n));
    if (on_output) on_output(child, *output);
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << *output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << *output;
}

// SIGTERM during the loop, or held from before it (the loop then starts
// with it).
class ViewsSignalTest : public ::testing::TestWithParam<bool> {};

TEST_P(ViewsSignalTest, SigtermClosesEveryWindowThroughTheCloseProtocol) {
  const bool before_loop = GetParam();
  bool signalled = before_loop;
  std::string output;
  ASSERT_NO_FATAL_FAILURE(RunChild(
      [before_loop](int out) { RunSignalledChild(out, before_loop); },
      absl::Milliseconds(10000),
      [&](pid_t child, const std::string& so_far) {
        if (!signalled && so_far.find("ready\n") != std::string::npos) {
          signalled = true;
          ASSERT_EQ(kill(child, SIGTERM), 0);
        }
      },
      &output));

  std::vector<std::string> events = absl::StrSplit(output, '\n');
  for (const char* name : {"a", "b"}) {
    const std::string n = name;
    const std::size_t first = IndexOf(events, "can close " + n + " false");
    const std::size_t again = IndexOf(events, "can close " + n + " true");
    const std::size_t gone = IndexOf(events, "window destroyed " + n);
    EXPECT_LT(first, again) << output;
    EXPECT_LT(again, gone) << output;
    EXPECT_LT(gone, events.size()) << output;
  }
  EXPECT_EQ(std::count(events.begin(), events.end(), "do close ui"), 2)
      << output;
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const std::string& e) {
                            return e.starts_with("before close ui ");
                          }),
            2)
      << output;
}

INSTANTIATE_TEST_SUITE_P(When, ViewsSignalTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "HeldFromBeforeTheLoop"
                                             : "DuringTheLoop";
                         });

// The child's side of the end test: a window whose client never quits the
// loop, a request for another window and a browser queued behind the
// termination request, and, for `stuck`, a second window that never agrees
// to close. Writes what it saw, one a line, and how the loop ended.
[[noreturn]] void RunEndingChild(int out, bool stuck) {
  if (!CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr)) _exit(2);
  CefRefPtr<RecordingClient> client = new RecordingClient();
  std::vector<CefRefPtr<CefWindow>> windows;
  auto open = [&](const char* name) {
    CefRefPtr<CefBrowserView> view = CefBrowserView::Create(
        client, "about:blank", CefBrowserSettings(), nullptr, nullptr, nullptr);
    auto* delegate = new RecordingWindowDelegate(client, view, name);
    windows.push_back(CefWindow::CreateTopLevelWindow(delegate));
    return delegate;
  };
  open("a");
  if (stuck) open("b")->refuse_close = true;
  std::string seen;
  // Runs after the loop took the request, before the closes it started.
  CefPostTask(TID_UI, [&] {
    CefRefPtr<CefBrowserView> view = CefBrowserView::Create(
        client, "about:blank", CefBrowserSettings(), nullptr, nullptr, nullptr);
    CefRefPtr<CefWindow> late = CefWindow::CreateTopLevelWindow(
        new RecordingWindowDelegate(client, view, "late"));
    seen += late ? "late window made\n" : "late window refused\n";
    CefRefPtr<CefBrowser> browser = CefBrowserHost::CreateBrowserSync(
        CefWindowInfo(), client, "about:blank", CefBrowserSettings(), nullptr,
        nullptr);
    seen += browser ? "late browser made\n" : "late browser refused\n";
  });
  platform_win32::HoldTerminationRequests();
  raise(SIGTERM);
  CefRunMessageLoop();
  int left = 0;
  for (auto& window : windows) left += window->IsClosed() ? 0 : 1;
  seen += "loop ended with " + std::to_string(left) + " windows left\n";
  CefShutdown();
  std::size_t done = 0;
  while (done < seen.size()) {
    const ssize_t n = write(out, seen.data() + done, seen.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<std::size_t>(n);
  }
  _exit(0);
}

// The end of the program is one state: from the termination request no
// window or browser is made, every one there closes, and the loop ends
// when none is left (whatever the client does with its last close), or,
// with a window that never agrees to close, at the end's bound.
class ViewsEndingTest : public ::testing::TestWithParam<bool> {};

TEST_P(ViewsEndingTest, NothingNewStartsAndTheLoopEndsWhenNothingIsLeft) {
  const bool stuck = GetParam();
  std::string output;
  // A hang bound, far beyond the end's own.
  ASSERT_NO_FATAL_FAILURE(
      RunChild([stuck](int out) { RunEndingChild(out, stuck); },
               absl::Milliseconds(4 * platform_cef::engine::kEndingBoundMs),
               nullptr, &output));
  EXPECT_EQ(output, absl::StrCat("late window refused\nlate browser refused\n"
                                 "loop ended with ",
                                 stuck ? 1 : 0, " windows left\n"));
}

INSTANTIATE_TEST_SUITE_P(Windows, ViewsEndingTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "OneNeverAgreesToClose"
                                             : "AllClose";
                         });

// The end may begin, and close everything, while no loop runs: the UI run
// until idle (as the test driver does) when the real browser's process
// goes. A loop entered after that has no close left to end it, and a
// termination request finds the end begun already: it ends as it starts.
TEST(ViewsEndedBeforeTheLoopTest, ALoopWithNothingLeftEndsAsItStarts) {
  const struct {
    const char* name;
    bool window;
  } cases[] = {
      {"nothing was ever open", false},
      {"the end closed a window", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    auto driver = std::make_unique<CefTestDriver>();
    CefRefPtr<RecordingClient> client = new RecordingClient();
    CefRefPtr<CefWindow> window;
    if (c.window) {
      CefRefPtr<CefBrowserView> view =
          CefBrowserView::Create(client, "about:blank", CefBrowserSettings(),
                                 nullptr, nullptr, nullptr);
      window = CefWindow::CreateTopLevelWindow(
          new RecordingWindowDelegate(client, view, "w"));
      ASSERT_TRUE(window);
    }
    CefPostTask(TID_UI, [] {
      platform_cef::engine::BeginEnding("Ended outside the loop");
    });
    ASSERT_TRUE(driver->RunUntilIdle());
    if (window) {
      EXPECT_TRUE(window->IsClosed());
    }
    // Only turns a hang into a failure.
    auto hung = std::make_shared<bool>(false);
    CefPostDelayedTask(
        TID_UI,
        [hung] {
          *hung = true;
          CefQuitMessageLoop();
        },
        absl::ToInt64Milliseconds(kHangTimeout));
    CefRunMessageLoop();
    CefShutdown();
    driver.reset();
    // One hang is enough to wait for.
    ASSERT_FALSE(*hung) << "the loop waited for a close that had happened";
  }
}

}  // namespace
