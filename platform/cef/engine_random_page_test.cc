// A page that does random things while its queries are in flight: random
// texts, answers from any thread, cancels, navigations, sub-frames, crashes,
// closes and handler removals. Whatever happens, every query ends exactly
// once on each side and nothing is left behind.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_message_router.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/router_test_util.h"

namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::MakeConfig;
using platform_cef::testing::PageApp;
using platform_cef::testing::RouterClient;
using Callback = CefMessageRouterBrowserSide::Callback;

// Counts the CountedPageApp objects alive. After every browser closes it must be back to 0, which
// shows that the renderer app of each browser, crashed or not, was released.
std::atomic<int> g_live_page_apps{0};

class CountedPageApp : public PageApp {
 public:
  explicit CountedPageApp(std::vector<CefMessageRouterConfig> configs)
      : PageApp(std::move(configs)) {
    ++g_live_page_apps;
  }
  ~CountedPageApp() { --g_live_page_apps; }
};

// Takes most queries and keeps them open until the test answers them.
// UI thread only (the router calls it there; the test picks answers there).
class RandomHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  // The callback is kept so the test can answer later. persistent decides whether a success ends
  // the query.
  struct Open {
    CefRefPtr<Callback> callback;
    bool persistent;
  };

  // Draws from the test's own generator, so the handler's choices follow the seed too.
  explicit RandomHandler(std::mt19937* rng) : rng_(rng) {}

  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
               std::int64_t query_id, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    // taken is never pruned, so an id reused at any point in the run is caught.
    EXPECT_EQ(taken.count(query_id), 0u) << "query id reused";
    // About one query in six is declined and left to the router, without this handler.
    if ((*rng_)() % 6 == 0) return false;
    taken.insert(query_id);
    open[query_id] = {callback, persistent};
    return true;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       std::int64_t query_id) override {
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_EQ(taken.count(query_id), 1u) << "cancel of a query never taken";
    // Counted rather than set, so a second cancel of the same query shows up as 2 in the final
    // check.
    ++canceled[query_id];
    // The handler's own view: a cancelled query needs no answer.
    open.erase(query_id);
  }

  std::set<std::int64_t> taken;
  std::map<std::int64_t, Open> open;
  // Queries the handler ended itself (failure, or success of a one-shot).
  std::set<std::int64_t> answered;
  std::map<std::int64_t, int> canceled;

 private:
  std::mt19937* rng_;
};

std::string RandomText(std::mt19937& rng) {
  // The length is 0 to 39 and each byte is any of 256 values, so empty texts, embedded NUL bytes
  // and invalid UTF-8 are all sent.
  std::string text(rng() % 40, '\0');
  for (char& c : text) c = static_cast<char>(rng() % 256);
  return text;
}

class EngineRandomPageTest : public ::testing::Test {
 protected:
  // The handle is the driver's, and the cancel function is the one from the same config as the
  // query, so a cancel reaches the router that took it.
  struct PageQuery {
    int handle;
    std::string cancel_function;
    bool persistent;
  };

  void Run(std::uint32_t seed, int steps) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    auto driver = std::make_unique<CefTestDriver>();
    const std::vector<CefMessageRouterConfig> configs = {
        MakeConfig("appQuery", "appQueryCancel"),
        MakeConfig("pushQuery", "pushQueryCancel")};
    // Each renderer gets a fresh counted app carrying both router configs.
    driver->SetRendererApp([configs] { return new CountedPageApp(configs); });
    const std::vector<std::string> urls = {
        "https://a.example/",       "https://a.example/1",
        "https://a.example/2",      "https://a.example/moved",
        "https://offline.example/", "data:text/html,<p>x",
        "https://a.example/gone",
    };
    // urls[0] and [1] answer 200, [2] answers 404, [3] redirects to [1] and [6] refuses the
    // connection. urls[4] and [5] get no scripted response.
    driver->SetResponse(urls[0], 200);
    driver->SetResponse(urls[1], 200);
    driver->SetResponse(urls[2], 404);
    driver->SetRedirect(urls[3], urls[1]);
    driver->SetError(urls[6], ERR_CONNECTION_REFUSED);

    std::vector<CefRefPtr<CefMessageRouterBrowserSide>> routers;
    std::vector<std::unique_ptr<RandomHandler>> handlers;
    CefRefPtr<RouterClient> client = new RouterClient();
    for (const auto& config : configs) {
      routers.push_back(CefMessageRouterBrowserSide::Create(config));
      handlers.push_back(std::make_unique<RandomHandler>(&rng));
      // The false argument appends the handler. Each router gets its own handler, and both draw
      // from the same generator.
      ASSERT_TRUE(routers.back()->AddHandler(handlers.back().get(), false));
    }
    client->routers = routers;

    std::vector<CefRefPtr<CefBrowser>> browsers;
    auto open_browser = [&] {
      // rng() % 3 starts each browser on one of the first three URLs: two 200 pages or the 404.
      browsers.push_back(driver->CreateBrowser(client, urls[rng() % 3]));
    };
    open_browser();
    open_browser();
    std::vector<PageQuery> page_queries;
    std::vector<std::thread> answerers;

    auto pick_browser = [&] { return browsers[rng() % browsers.size()]; };
    auto pick_frame = [&](CefRefPtr<CefBrowser> browser) -> std::int64_t {
      const auto frames = driver->Frames(browser);
      if (frames.empty()) return 0;
      // Gives 0 when Frames lists none, such as for a browser that is no longer valid.
      return frames[rng() % frames.size()].id;
    };

    for (int step = 0; step < steps; ++step) {
      // Out of 100: 0–34 query, 35–59 answer, 60–65 cancel, 66–69 link, 70–71 LoadURL, 72 reload,
      // 73–75 sub-frame, 76–77 crash, 78 close, 79 handler swap, 80–91 partial drain, 92–99 full
      // drain.
      const unsigned action = rng() % 100;
      if (action < 35) {
        const std::size_t r = rng() % configs.size();
        // Values 0 and 1 of 0–4, so two queries in five are persistent.
        const bool persistent = rng() % 5 < 2;
        CefRefPtr<CefBrowser> browser = pick_browser();
        const int handle =
            driver->Query(browser, configs[r].js_query_function.ToString(),
                          RandomText(rng), persistent, pick_frame(browser));
        page_queries.push_back(
            {handle, configs[r].js_cancel_function.ToString(), persistent});
      } else if (action < 60) {
        // Answer an open query, from one of several threads.
        const std::size_t r = rng() % handlers.size();
        RandomHandler& handler = *handlers[r];
        if (handler.open.empty()) continue;
        auto it = handler.open.begin();
        std::advance(it, rng() % handler.open.size());
        CefRefPtr<Callback> callback = it->second.callback;
        const bool fail = rng() % 4 == 0;
        // The handler's maps are updated here on the UI thread before the answer is sent, because
        // the answer may run later on another thread. A persistent success stays open and can be
        // answered again.
        const bool ends = fail || !it->second.persistent;
        if (ends) {
          handler.answered.insert(it->first);
          handler.open.erase(it);
        }
        const std::string text = RandomText(rng);
        // An error code from -100 to 99.
        const int code = static_cast<int>(rng() % 200) - 100;
        // Captures by value, so the lambda outlives this step on whichever thread runs it.
        auto answer = [callback, fail, text, code] {
          if (fail) {
            callback->Failure(code, text);
          } else {
            callback->Success(text);
          }
        };
        // Four ways to answer: inline on the UI thread, an IO task, a file task, or a fresh thread
        // joined at the end.
        switch (rng() % 4) {
          case 0:
            answer();
            break;
          case 1:
            CefPostTask(TID_IO, answer);
            break;
          case 2:
            CefPostTask(TID_FILE_USER_BLOCKING, answer);
            break;
          default:
            answerers.emplace_back(answer);
            break;
        }
      } else if (action < 66) {
        if (page_queries.empty()) continue;
        // Picked from every query ever made, so cancels of ended, never-delivered and
        // already-cancelled queries all happen.
        const PageQuery& query = page_queries[rng() % page_queries.size()];
        driver->CancelQuery(query.handle, query.cancel_function);
      } else if (action < 70) {
        CefRefPtr<CefBrowser> browser = pick_browser();
        driver->FollowLink(browser, urls[rng() % urls.size()],
                           pick_frame(browser));
      } else if (action < 72) {
        pick_browser()->GetMainFrame()->LoadURL(urls[rng() % urls.size()]);
      } else if (action < 73) {
        driver->Reload(pick_browser());
      } else if (action < 76) {
        driver->AddSubFrame(pick_browser(), "f", urls[rng() % urls.size()]);
      } else if (action < 78) {
        driver->CrashRenderer(pick_browser(), TS_PROCESS_CRASHED);
      } else if (action < 79) {
        const std::size_t index = rng() % browsers.size();
        browsers[index]->GetHost()->TryCloseBrowser();
        // A replacement opens at once, so there are always two browsers to pick from. The closed
        // one finishes closing in the engine.
        browsers.erase(browsers.begin() + index);
        open_browser();
      } else if (action < 80) {
        // Its pending queries fail; queries arriving meanwhile find no
        // handler and fail too.
        const std::size_t r = rng() % routers.size();
        EXPECT_TRUE(routers[r]->RemoveHandler(handlers[r].get()));
        driver->RunUntilIdle(absl::ZeroDuration());
        EXPECT_TRUE(routers[r]->AddHandler(handlers[r].get(), false));
      } else if (action < 92) {
        // Only what the UI thread has ready: the rest keeps racing.
        driver->RunUntilIdle(absl::ZeroDuration());
      } else {
        EXPECT_TRUE(driver->RunUntilIdle());
      }
    }

    // The page goes away: every browser closes.
    for (auto& thread : answerers) thread.join();
    for (auto& browser : browsers) browser->GetHost()->TryCloseBrowser();
    EXPECT_TRUE(driver->RunUntilIdle());
    EXPECT_TRUE(driver->Browsers().empty());
    EXPECT_EQ(g_live_page_apps.load(), 0);

    // The page's side: a query that reached its function ends once; one
    // that did not never ends.
    int called = 0;
    int successes = 0;
    int failures = 0;
    int dropped = 0;
    for (const PageQuery& query : page_queries) {
      const CefTestDriver::QueryState state = driver->GetQuery(query.handle);
      SCOPED_TRACE(::testing::Message() << "query " << query.handle);
      if (!state.called) {
        EXPECT_EQ(state.ends, 0);
        EXPECT_TRUE(state.successes.empty());
        EXPECT_FALSE(state.failure.has_value());
        continue;
      }
      ++called;
      successes += static_cast<int>(state.successes.size());
      failures += state.failure.has_value();
      dropped += state.dropped;
      EXPECT_EQ(state.ends, 1);
      // For a one-shot query a success is final; for a persistent one only a failure or a drop is.
      // For example, a persistent query with 3 successes and a drop gives 0 + 1 + 0 = 1, and a
      // one-shot with one success gives 0 + 0 + 1 = 1.
      const int finals =
          state.failure.has_value() + state.dropped +
          (query.persistent ? 0 : static_cast<int>(state.successes.size()));
      EXPECT_EQ(finals, 1);
    }
    // The run reached every way a query can end.
    EXPECT_GT(successes, 0);
    EXPECT_GT(failures, 0);
    EXPECT_GT(dropped, 0);
    std::printf(
        "seed %u: %zu queries, %d reached the page's function, "
        "%d answers, %d failures, %d dropped\n",
        seed, page_queries.size(), called, successes, failures, dropped);

    // The handlers' side: each query they took and never ended themselves
    // was cancelled exactly once; none was cancelled twice.
    for (std::size_t r = 0; r < handlers.size(); ++r) {
      RandomHandler& handler = *handlers[r];
      EXPECT_TRUE(handler.open.empty());
      for (std::int64_t id : handler.taken) {
        const auto it = handler.canceled.find(id);
        const int count = it == handler.canceled.end() ? 0 : it->second;
        // A query the handler ended may or may not have had a cancel arrive as well, so at most
        // one is allowed. A query it never ended must have been cancelled exactly once.
        if (handler.answered.count(id) != 0) {
          EXPECT_LE(count, 1) << id;
        } else {
          EXPECT_EQ(count, 1) << id;
        }
      }
      // The null browser and null handler count pending queries across all browsers and handlers.
      EXPECT_EQ(routers[r]->GetPendingCount(nullptr, nullptr), 0);
      EXPECT_TRUE(routers[r]->RemoveHandler(handlers[r].get()));
    }

    // Nothing is left holding the routers or the client.
    browsers.clear();
    client->routers.clear();
    for (auto& router : routers) EXPECT_TRUE(router->HasOneRef());
    EXPECT_TRUE(client->HasOneRef());
    CefShutdown();
    driver.reset();
  }
};

TEST_F(EngineRandomPageTest, EveryQueryEndsOnceWhateverThePageDoes) {
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    Run(seed, 1000);
    // A fatal failure in Run stops the loop, and the remaining seeds are skipped.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
