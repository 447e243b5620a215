// Random sequences of window creation, replacement, user actions, closes
// and display changes, run with the engine's threads: nothing crashes or
// leaks, every window is destroyed once and every browser closes once,
// whether the windows are closed or left to CefShutdown.
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/numbers.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/recording_client.h"
#include "platform/cef/views_test_util.h"

namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::RecordingClient;
using platform_cef::testing::RecordingWindowDelegate;
using platform_cef::views::DisplayConfig;

// One window opened by the sequence: its browser view, the delegate that records events and
// answers close requests, and the window. The entry is kept after the window closes, so the test
// can check afterwards how each one ended.
struct Tracked {
  CefRefPtr<CefBrowserView> view;
  CefRefPtr<RecordingWindowDelegate> delegate;
  CefRefPtr<CefWindow> window;
};

// Every random choice comes from one mt19937 seeded in the constructor, so a seed replays the same
// steps. Each action on an existing window goes through Any, which does nothing while none is
// open.
class Sequence {
 public:
  Sequence(unsigned seed, CefTestDriver& driver,
           CefRefPtr<RecordingClient> client)
      : rng_(seed), driver_(driver), client_(std::move(client)) {}

  void Step() {
    // Pick(13) yields 0..12: cases 0 to 11 are one action each, and 12 falls to the default, so a
    // display change comes about once in 13 steps.
    switch (Pick(13)) {
      case 0:
        Open();
        break;
      case 1:
        Replace();
        break;
      case 2:
        if (Tracked* t = Any()) driver_.UserClose(t->window);
        break;
      case 3:
        if (Tracked* t = Any()) driver_.UserMinimize(t->window);
        break;
      case 4:
        if (Tracked* t = Any()) driver_.UserMaximize(t->window);
        break;
      case 5:
        if (Tracked* t = Any()) driver_.UserRestore(t->window);
        break;
      case 6:
        if (Tracked* t = Any()) driver_.UserMove(t->window, Coord(), Coord());
        break;
      case 7:
        if (Tracked* t = Any()) driver_.UserResize(t->window, Coord(), Coord());
        break;
      case 8:
        if (Tracked* t = Any()) {
          if (CefRefPtr<CefBrowser> browser = t->view->GetBrowser()) {
            browser->GetHost()->TryCloseBrowser();
          }
        }
        break;
      case 9:
        // Refusal is set with chance 1 in 3 and cleared otherwise, so a window can toggle between
        // refusing and agreeing.
        if (Tracked* t = Any()) t->delegate->refuse_close = Pick(3) == 0;
        break;
      case 10:
        driver_.RunUntilIdle();
        break;
      case 11:
        if (Tracked* t = Any()) {
          switch (Pick(4)) {
            case 0:
              t->window->Close();
              break;
            case 1:
              t->window->CenterWindow(CefSize(Coord(), Coord()));
              break;
            case 2:
              t->window->SetBounds(CefRect(Coord(), Coord(), Coord(), Coord()));
              break;
            default:
              t->window->Maximize();
              break;
          }
        }
        break;
      default:
        ChangeDisplays();
        break;
    }
  }

  // Lets every window close and closes them all.
  void CloseAll() {
    for (Tracked& t : tracked_) {
      // Refusal is cleared before Close, so no delegate's close answer keeps a window open; the
      // caller then expects RunUntilIdle to empty the window table.
      t.delegate->refuse_close = false;
      t.window->Close();
    }
  }

  const std::vector<Tracked>& tracked() const { return tracked_; }

 private:
  // n must be positive, because Pick(0) divides by zero. That is why Any checks for emptiness and
  // ChangeDisplays checks count before calling it.
  int Pick(int n) { return static_cast<int>(rng_() % n); }
  int Coord() {
    // The value is int max or int min with chance 1 in 8 each, -2999..0 with 1 in 8, and 0..3999
    // with 5 in 8, so geometry calls also get the extremes.
    switch (Pick(8)) {
      case 0:
        return std::numeric_limits<int>::max();
      case 1:
        return std::numeric_limits<int>::min();
      case 2:
        return -Pick(3000);
      default:
        return Pick(4000);
    }
  }
  Tracked* Any() {
    if (tracked_.empty()) return nullptr;
    // The pointer is valid only until the next push_back in Open, which may reallocate tracked_.
    // Callers use it within a single case.
    return &tracked_[Pick(static_cast<int>(tracked_.size()))];
  }
  Tracked& Open() {
    Tracked t;
    t.view =
        CefBrowserView::Create(client_, "about:blank", CefBrowserSettings(),
                               nullptr, nullptr, nullptr);
    // The window's name is its index as a string: "0", "1", and so on.
    t.delegate = new RecordingWindowDelegate(client_, t.view,
                                             std::to_string(tracked_.size()));
    // The delegate's flags are drawn per window: refusing with chance 1 in 5, resizable 2 in 3,
    // minimizable and maximizable 3 in 4 each. The preferred size may take the extreme values.
    t.delegate->refuse_close = Pick(5) == 0;
    t.delegate->can_resize = Pick(3) != 0;
    t.delegate->can_minimize = Pick(4) != 0;
    t.delegate->can_maximize = Pick(4) != 0;
    if (Pick(2) == 0)
      t.delegate->minimum_size = CefSize(Pick(2000), Pick(2000));
    t.delegate->preferred_size = CefSize(Coord(), Coord());
    t.window = CefWindow::CreateTopLevelWindow(t.delegate);
    tracked_.push_back(t);
    return tracked_.back();
  }
  // What the client's window manager does to replace a window.
  void Replace() {
    Tracked* stale = Any();
    // The stale browser's close is requested and the new window is made in the same step, with no
    // task run in between. `stale` is read before Open, which may move tracked_.
    CefRefPtr<CefBrowser> browser = stale ? stale->view->GetBrowser() : nullptr;
    if (browser) browser->GetHost()->TryCloseBrowser();
    Open();
  }
  void ChangeDisplays() {
    std::vector<DisplayConfig> displays;
    // count is 0..2. With zero displays the index passed is 0, since Pick(0) cannot be called.
    const int count = Pick(3);
    for (int i = 0; i < count; ++i) {
      displays.push_back(
          {CefRect(Coord(), Coord(), Pick(4000), Pick(3000)),
           Pick(2) == 0 ? CefRect()
                        : CefRect(Coord(), Coord(), Pick(4000), Pick(3000))});
    }
    driver_.SetDisplays(displays, count == 0 ? 0 : Pick(count));
  }

  std::mt19937 rng_;
  CefTestDriver& driver_;
  CefRefPtr<RecordingClient> client_;
  std::vector<Tracked> tracked_;
};

// Browser id -> how many times the event came.
std::map<int, int> CountById(const std::vector<std::string>& events,
                             const std::string& prefix) {
  std::map<int, int> counts;
  for (const std::string& e : events) {
    int id = 0;
    // For example, prefix "created ui " and the event "created ui 7" count once for id 7. Events
    // whose rest does not parse as an int are skipped.
    if (e.starts_with(prefix) &&
        absl::SimpleAtoi(e.substr(prefix.size()), &id)) {
      ++counts[id];
    }
  }
  return counts;
}

TEST(ViewsRandomTest, EveryWindowAndBrowserEndsOnceWhateverTheUserDoes) {
  // That the sequences reach the paths in question at all.
  int windows = 0;
  int destroyed_by_protocol = 0;
  int refused = 0;
  // Each seed gets a fresh CefInitialize and 60 steps. Even seeds close every window before
  // CefShutdown, and odd seeds leave them all to it.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    auto driver = std::make_unique<CefTestDriver>();
    CefRefPtr<RecordingClient> client = new RecordingClient();
    auto sequence = std::make_unique<Sequence>(seed, *driver, client);
    for (int step = 0; step < 60; ++step) sequence->Step();
    for (const Tracked& t : sequence->tracked()) {
      // This is summed before any closing, so it counts only windows the random steps themselves
      // destroyed.
      destroyed_by_protocol += t.delegate->destroyed;
    }
    windows += static_cast<int>(sequence->tracked().size());
    const bool close_first = seed % 2 == 0;
    if (close_first) {
      sequence->CloseAll();
      ASSERT_TRUE(driver->RunUntilIdle());
      EXPECT_TRUE(driver->Windows().empty());
    }
    CefShutdown();

    for (const Tracked& t : sequence->tracked()) {
      EXPECT_EQ(t.delegate->destroyed, 1);
      EXPECT_TRUE(t.window->IsClosed());
      EXPECT_FALSE(t.view->GetBrowser());
    }
    const std::vector<std::string> events = client->Events();
    for (const std::string& e : events) {
      if (e.starts_with("can close ") && e.ends_with(" false")) ++refused;
    }
    const std::map<int, int> created = CountById(events, "created ui ");
    const std::map<int, int> closed = CountById(events, "before close ui ");
    // There is one browser per tracked window, because Replace opens a window and closes a browser
    // but creates no extra browser.
    EXPECT_EQ(created.size(), sequence->tracked().size());
    EXPECT_EQ(closed, created) << "each browser created and closed once";
    // Sequence holds a reference to the driver, so it is destroyed first.
    sequence.reset();
    driver.reset();
  }
  // These lower bounds, summed over all seeds, show that the random steps reach windows, closes
  // during the steps, and refusals.
  EXPECT_GT(windows, 100);
  EXPECT_GT(destroyed_by_protocol, 20);
  EXPECT_GT(refused, 20);
}

}  // namespace
