// The message routers between a page and browser-side handlers: who takes
// a query, how often it may be answered, and what cancels it.
#include "platform/cef/cef_message_router.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/router_test_util.h"

namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::MakeConfig;
using platform_cef::testing::PageApp;
using platform_cef::testing::RouterClient;
using Callback = CefMessageRouterBrowserSide::Callback;

// The text a page's failure callback gets, with code -1, when no handler takes its query or the
// browser side cancels it.
constexpr char kCanceled[] = "The query has been canceled";

// Records what the router asks of it (UI thread only) and takes a query
// when `take` says so.
class TestHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  // One query a handler took: its id, text and persistence, the callback for answering it, and
  // whether OnQuery ran on the UI thread.
  struct Seen {
    std::int64_t id;
    std::string request;
    bool persistent;
    CefRefPtr<Callback> callback;
    bool on_ui;
  };

  explicit TestHandler(std::string name) : name_(std::move(name)) {}

  // Decides for each request whether this handler takes the query. Returning false makes OnQuery
  // return false, so the router goes on to the next handler.
  std::function<bool(const std::string& request)> take =
      [](const std::string&) { return true; };
  // Null turns logging off. Tests point several handlers at one vector to see the order in which
  // they were asked.
  std::vector<std::string>* asked = nullptr;  // Shared order log.
  std::vector<Seen> queries;
  std::vector<std::int64_t> canceled;
  // Starts true and stays false once any cancel arrives off the UI thread.
  bool canceled_on_ui = true;

  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
               std::int64_t query_id, const CefString& request, bool persistent,
               CefRefPtr<Callback> callback) override {
    // The name is logged before `take` decides, so handlers that decline still show up in the
    // order log.
    if (asked) asked->push_back(name_);
    if (!take(request.ToString())) return false;
    queries.push_back({query_id, request.ToString(), persistent, callback,
                       CefCurrentlyOn(TID_UI)});
    return true;
  }
  void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       std::int64_t query_id) override {
    canceled_on_ui = canceled_on_ui && CefCurrentlyOn(TID_UI);
    canceled.push_back(query_id);
  }

 private:
  std::string name_;
};

// Each test gets a fresh runtime with two routers built from different configs, one handler on
// each, and a client that routes to both.
class MessageRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    driver_ = std::make_unique<CefTestDriver>();
    const std::vector<CefMessageRouterConfig> configs = {
        MakeConfig("appQuery", "appQueryCancel"),
        MakeConfig("pushQuery", "pushQueryCancel")};
    // The page side is built from the same two configs, so each document gets the functions and
    // message names the browser-side routers expect.
    driver_->SetRendererApp([configs] { return new PageApp(configs); });
    driver_->SetResponse("https://a.example/", 200);
    driver_->SetResponse("https://a.example/b", 200);
    app_router_ = CefMessageRouterBrowserSide::Create(configs[0]);
    push_router_ = CefMessageRouterBrowserSide::Create(configs[1]);
    ASSERT_TRUE(app_router_ && push_router_);
    client_ = new RouterClient();
    client_->routers = {app_router_, push_router_};
    ASSERT_TRUE(app_router_->AddHandler(&app_handler_, false));
    ASSERT_TRUE(push_router_->AddHandler(&push_handler_, false));
  }
  // Handlers are removed while the routers still exist and before CefShutdown; the driver goes
  // last.
  void TearDown() override {
    app_router_->RemoveHandler(&app_handler_);
    push_router_->RemoveHandler(&push_handler_);
    CefShutdown();
    driver_.reset();
  }

  // Runs until idle so that the document and its query functions exist before the test calls them.
  CefRefPtr<CefBrowser> Open() {
    CefRefPtr<CefBrowser> browser =
        driver_->CreateBrowser(client_, "https://a.example/");
    EXPECT_TRUE(driver_->RunUntilIdle());
    return browser;
  }
  // Calls the page function and checks that it existed; `called` is false for a function the
  // document lacks. The returned number is the driver's handle for GetQuery and CancelQuery, not
  // the router's query id.
  int Ask(CefRefPtr<CefBrowser> browser, const std::string& request,
          bool persistent, const std::string& function = "appQuery",
          std::int64_t frame = 0) {
    const int query =
        driver_->Query(browser, function, request, persistent, frame);
    EXPECT_TRUE(driver_->RunUntilIdle());
    EXPECT_TRUE(driver_->GetQuery(query).called);
    return query;
  }
  // Runs until idle first, so messages already in flight reach the page before the state is read.
  CefTestDriver::QueryState State(int query) {
    EXPECT_TRUE(driver_->RunUntilIdle());
    return driver_->GetQuery(query);
  }
  // A cancelled query ends exactly once, with code -1 and kCanceled, and with no success before
  // it.
  void ExpectCanceledFailure(int query) {
    const CefTestDriver::QueryState state = State(query);
    ASSERT_TRUE(state.failure.has_value());
    EXPECT_EQ(state.failure->first, -1);
    EXPECT_EQ(state.failure->second, kCanceled);
    EXPECT_TRUE(state.successes.empty());
    EXPECT_EQ(state.ends, 1);
  }

  std::unique_ptr<CefTestDriver> driver_;
  CefRefPtr<RouterClient> client_;
  CefRefPtr<CefMessageRouterBrowserSide> app_router_;
  CefRefPtr<CefMessageRouterBrowserSide> push_router_;
  TestHandler app_handler_{"app"};
  TestHandler push_handler_{"push"};
};

TEST_F(MessageRouterTest, QueryNoHandlerTakesFailsWithMinusOneAndTheText) {
  CefRefPtr<CefBrowser> browser = Open();
  // The app router's only handler declines this text, so nobody takes it, whether persistent or
  // not.
  app_handler_.take = [](const std::string& request) {
    return request != "nobody";
  };
  ExpectCanceledFailure(Ask(browser, "nobody", false));
  ExpectCanceledFailure(Ask(browser, "nobody", true));
  // A router without handlers fails every query the same way.
  push_router_->RemoveHandler(&push_handler_);
  ExpectCanceledFailure(Ask(browser, "x", true, "pushQuery"));
  // Declined queries never reach the handler's list and leave nothing pending.
  EXPECT_TRUE(app_handler_.queries.empty());
  EXPECT_EQ(app_router_->GetPendingCount(nullptr, nullptr), 0);
}

TEST_F(MessageRouterTest, HandlersAreAskedInOrderUntilOneTakesTheQuery) {
  CefRefPtr<CefBrowser> browser = Open();
  std::vector<std::string> asked;
  TestHandler declines("declines");
  TestHandler first("first");
  // Both extra handlers decline everything, so only app_handler_ can take the query.
  declines.take = first.take = [](const std::string&) { return false; };
  for (TestHandler* handler : {&app_handler_, &declines, &first}) {
    handler->asked = &asked;
  }
  ASSERT_TRUE(app_router_->AddHandler(&declines, false));
  // `first` is added with true and is asked before app_handler_, though it was added after it.
  // `declines` was added with false, so it comes after app_handler_. It is never asked, because
  // app_handler_ takes the query.
  ASSERT_TRUE(app_router_->AddHandler(&first, true));
  EXPECT_FALSE(app_router_->AddHandler(&first, false));  // Already there.
  const int query = Ask(browser, "text", false);
  EXPECT_EQ(asked, (std::vector<std::string>{"first", "app"}));
  ASSERT_EQ(app_handler_.queries.size(), 1u);
  EXPECT_EQ(app_handler_.queries[0].request, "text");
  EXPECT_FALSE(app_handler_.queries[0].persistent);
  EXPECT_TRUE(app_handler_.queries[0].on_ui);
  EXPECT_EQ(State(query).ends, 0);  // Taken and waiting for its answer.
  // Removing a handler reports true once, and false once the handler is no longer there.
  EXPECT_TRUE(app_router_->RemoveHandler(&declines));
  EXPECT_FALSE(app_router_->RemoveHandler(&declines));
  EXPECT_TRUE(app_router_->RemoveHandler(&first));
}

TEST_F(MessageRouterTest, RouterReadsOnlyMessagesOfItsOwnConfig) {
  CefRefPtr<CefBrowser> browser = Open();
  Ask(browser, "to push", true, "pushQuery");
  Ask(browser, "to app", false, "appQuery");
  ASSERT_EQ(push_handler_.queries.size(), 1u);
  EXPECT_EQ(push_handler_.queries[0].request, "to push");
  ASSERT_EQ(app_handler_.queries.size(), 1u);
  EXPECT_EQ(app_handler_.queries[0].request, "to app");
  // The app router does not claim the other config's messages or a message with an unrelated name;
  // it returns false for each.
  for (const char* name : {"pushQueryMsg", "pushQueryCancelMsg", "other"}) {
    EXPECT_FALSE(app_router_->OnProcessMessageReceived(
        browser, browser->GetMainFrame(), PID_RENDERER,
        CefProcessMessage::Create(name)))
        << name;
  }
  // Each router counts only its own query.
  EXPECT_EQ(app_router_->GetPendingCount(browser, nullptr), 1);
  EXPECT_EQ(push_router_->GetPendingCount(browser, nullptr), 1);
  // The document has the configs' functions and no others.
  const int stray = driver_->Query(browser, "cefQuery", "x", false);
  ASSERT_TRUE(driver_->RunUntilIdle());
  // A function no config names is missing from the document, so the call never happens and no
  // answer ever ends it.
  EXPECT_FALSE(driver_->GetQuery(stray).called);
  EXPECT_EQ(driver_->GetQuery(stray).ends, 0);
}

TEST_F(MessageRouterTest, PersistentQueryTakesManyAnswersOthersOne) {
  CefRefPtr<CefBrowser> browser = Open();
  const int once = Ask(browser, "once", false);
  const int many = Ask(browser, "many", true);
  ASSERT_EQ(app_handler_.queries.size(), 2u);
  CefRefPtr<Callback> once_callback = app_handler_.queries[0].callback;
  CefRefPtr<Callback> many_callback = app_handler_.queries[1].callback;
  // Answers come from other threads and reach the page in order.
  std::thread answerer([&] {
    // Three rounds answer both queries in turn. The one-shot query keeps only its first answer,
    // "o0", and the rest go nowhere.
    for (int i = 0; i < 3; ++i) {
      once_callback->Success("o" + std::to_string(i));
      many_callback->Success("m" + std::to_string(i));
    }
  });
  answerer.join();
  // One more answer for the persistent query, sent from the IO thread; it arrives after m0 to m2.
  CefPostTask(TID_IO, [many_callback] { many_callback->Success("m3"); });
  CefTestDriver::QueryState state = State(once);
  EXPECT_EQ(state.successes, (std::vector<std::string>{"o0"}));
  EXPECT_EQ(state.ends, 1);
  state = State(many);
  EXPECT_EQ(state.successes,
            (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
  EXPECT_EQ(state.ends, 0);
  // Only the persistent query is still pending for this browser and handler; the one-shot query
  // ended with its first answer.
  EXPECT_EQ(app_router_->GetPendingCount(browser, &app_handler_), 1);
  // Failure ends even a persistent query; nothing after it arrives.
  once_callback->Failure(5, "late");
  many_callback->Failure(7, "done");
  many_callback->Success("after");
  state = State(many);
  ASSERT_TRUE(state.failure.has_value());
  EXPECT_EQ(*state.failure, std::make_pair(7, std::string("done")));
  EXPECT_EQ(state.successes.size(), 4u);
  EXPECT_EQ(state.ends, 1);
  // A failure sent after the one-shot query ended does not reach the page.
  EXPECT_FALSE(State(once).failure.has_value());
  EXPECT_EQ(app_router_->GetPendingCount(nullptr, nullptr), 0);
  // Ending by an answer is not a cancel, so the handler hears no OnQueryCanceled.
  EXPECT_TRUE(app_handler_.canceled.empty());
}

TEST_F(MessageRouterTest, FailureCarriesTheHandlersCodeAndText) {
  CefRefPtr<CefBrowser> browser = Open();
  const int query = Ask(browser, "q", false);
  // The code and the text, non-ASCII bytes included, pass unchanged from the handler to the page.
  app_handler_.queries[0].callback->Failure(13, "Unavailable: \xc3\xa9");
  const CefTestDriver::QueryState state = State(query);
  ASSERT_TRUE(state.failure.has_value());
  EXPECT_EQ(state.failure->first, 13);
  EXPECT_EQ(state.failure->second, "Unavailable: \xc3\xa9");
}

// What ends a pending query from outside: the handler hears of it once and
// the page's query ends once.
TEST_F(MessageRouterTest, NavigationCloseCrashAndCancelEndPendingQueries) {
  enum class Page {
    kDropped,       // Its document went: the page's callbacks are dropped.
    kTold,          // The page gets -1 and the text.
    kWithDocument,  // The document stays; the query ends when it goes.
  };
  // One way a pending query ends from outside. `act` gets the driver, the query's browser, the
  // driver's handle for the query, the app router and its handler.
  struct Case {
    std::string name;
    std::function<void(CefTestDriver&, CefRefPtr<CefBrowser>, int query,
                       CefMessageRouterBrowserSide* router,
                       TestHandler* handler)>
        act;
    Page page;
    bool every_browser = false;  // The other browser's query goes too.
  };
  // A failed navigation keeps the old document: the handler hears the cancel, while the page's
  // query waits until that document goes. Only the router's own cancels, CancelPending and
  // RemoveHandler, tell the page with -1; the other cases drop the page's callbacks.
  const std::vector<Case> cases = {
      {"LoadURL",
       [](auto&, auto b, int, auto*, auto*) {
         b->GetMainFrame()->LoadURL("https://a.example/b");
       },
       Page::kDropped},
      {"link",
       [](auto& d, auto b, int, auto*, auto*) {
         d.FollowLink(b, "https://a.example/b");
       },
       Page::kDropped},
      {"reload", [](auto& d, auto b, int, auto*, auto*) { d.Reload(b); },
       Page::kDropped},
      {"failed navigation",
       [](auto&, auto b, int, auto*, auto*) {
         b->GetMainFrame()->LoadURL("https://offline.example/");
       },
       Page::kWithDocument},
      {"close",
       [](auto&, auto b, int, auto*, auto*) {
         b->GetHost()->TryCloseBrowser();
       },
       Page::kDropped},
      {"crash", [](auto& d, auto b, int, auto*, auto*) { d.CrashRenderer(b); },
       Page::kDropped},
      {"page cancel",
       [](auto& d, auto, int q, auto*, auto*) {
         d.CancelQuery(q, "appQueryCancel");
       },
       Page::kDropped},
      {"cancel pending",
       [](auto&, auto b, int, auto* router, auto*) {
         router->CancelPending(b, nullptr);
       },
       Page::kTold},
      {"handler removed",
       [](auto&, auto, int, auto* router, auto* handler) {
         router->RemoveHandler(handler);
       },
       Page::kTold, true},
  };
  // Every case runs one-shot and then persistent, each round with two fresh browsers: one whose
  // query is acted on, and a bystander.
  for (const Case& c : cases) {
    for (bool persistent : {false, true}) {
      SCOPED_TRACE(c.name + (persistent ? " persistent" : ""));
      app_handler_.queries.clear();
      app_handler_.canceled.clear();
      // Puts the handler back after the "handler removed" round. In the other rounds it is already
      // there, and the false result is ignored.
      app_router_->AddHandler(&app_handler_, false);
      CefRefPtr<CefBrowser> browser = Open();
      CefRefPtr<CefBrowser> bystander = Open();
      const int query = Ask(browser, "q", persistent);
      const int other = Ask(bystander, "other", persistent);
      ASSERT_EQ(app_handler_.queries.size(), 2u);
      // The router's query ids, used to check which queries the handler heard cancelled.
      const std::int64_t id = app_handler_.queries[0].id;
      const std::int64_t other_id = app_handler_.queries[1].id;

      c.act(*driver_, browser, query, app_router_.get(), &app_handler_);
      ASSERT_TRUE(driver_->RunUntilIdle());
      std::vector<std::int64_t> expected = {id};
      // RemoveHandler cancels the handler's queries in every browser, so the bystander's query is
      // expected too.
      if (c.every_browser) expected.push_back(other_id);
      EXPECT_EQ(app_handler_.canceled, expected);
      CefTestDriver::QueryState state = State(query);
      EXPECT_TRUE(state.successes.empty());
      switch (c.page) {
        case Page::kDropped:
          EXPECT_TRUE(state.dropped);
          EXPECT_EQ(state.ends, 1);
          break;
        case Page::kTold:
          ExpectCanceledFailure(query);
          break;
        case Page::kWithDocument:
          EXPECT_EQ(state.ends, 0);
          break;
      }
      // A late answer goes nowhere.
      app_handler_.queries[0].callback->Success("late");
      app_handler_.queries[0].callback->Failure(1, "late");
      EXPECT_TRUE(State(query).successes.empty());
      // Only a kTold case may show a failure, and that failure is the -1 from the cancel.
      EXPECT_FALSE(State(query).failure.has_value() && c.page != Page::kTold);

      // In the other cases the bystander's query was untouched and still takes an answer; if it is
      // one-shot, that answer ends it.
      if (!c.every_browser) {
        EXPECT_EQ(State(other).ends, 0);
        app_handler_.queries[1].callback->Success("still here");
        EXPECT_EQ(State(other).successes,
                  std::vector<std::string>{"still here"});
      }
      // Closing both ends what is left, once: the other browser's query
      // if it still waits, and nothing twice.
      for (auto b : {browser, bystander}) b->GetHost()->TryCloseBrowser();
      ASSERT_TRUE(driver_->RunUntilIdle());
      // Closing adds a cancel for the bystander only if it is persistent and still waiting. A
      // one-shot bystander already ended with "still here", and in the RemoveHandler case it was
      // cancelled before. For example, "close" persistent takes expected from {id} to {id,
      // other_id}.
      if (!c.every_browser && persistent) expected.push_back(other_id);
      EXPECT_EQ(app_handler_.canceled, expected);
      EXPECT_EQ(State(query).ends, 1);
      EXPECT_EQ(State(other).ends, 1);
      EXPECT_EQ(app_router_->GetPendingCount(nullptr, nullptr), 0);
      // Every cancel in every case and round reached the handler on the UI thread.
      EXPECT_TRUE(app_handler_.canceled_on_ui);
    }
  }
}

TEST_F(MessageRouterTest, SubFrameDocumentTakesOnlyItsOwnQueries) {
  CefRefPtr<CefBrowser> browser = Open();
  // The sub-frame's id is passed to Ask so that its query comes from the sub-frame's document.
  const std::int64_t sub =
      driver_->AddSubFrame(browser, "side", "https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  const int main_query = Ask(browser, "main", true);
  const int sub_query = Ask(browser, "sub", true, "appQuery", sub);
  ASSERT_EQ(app_handler_.queries.size(), 2u);
  // The sub-frame's document goes; the main frame's query stays.
  driver_->FollowLink(browser, "https://a.example/", sub);
  ASSERT_TRUE(driver_->RunUntilIdle());
  // Navigating the sub-frame cancels only the sub-frame's query, the second one the handler took.
  EXPECT_EQ(app_handler_.canceled,
            std::vector<std::int64_t>{app_handler_.queries[1].id});
  EXPECT_TRUE(State(sub_query).dropped);
  EXPECT_EQ(State(main_query).ends, 0);
  // A main-frame navigation takes the rest.
  driver_->FollowLink(browser, "https://a.example/b");
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(app_handler_.canceled.size(), 2u);
  EXPECT_TRUE(State(main_query).dropped);
}

TEST_F(MessageRouterTest, QueryStartedAfterNavigationBeganEndsWithItsDocument) {
  CefRefPtr<CefBrowser> browser = Open();
  // Started between the navigation's start and its commit: the router's
  // navigation hook has run, so only the document's release can end it.
  browser->GetMainFrame()->LoadURL("https://a.example/b");
  // Issued after LoadURL but before the loop runs, so the query races the commit.
  const int query = driver_->Query(browser, "appQuery", "racing", false);
  ASSERT_TRUE(driver_->RunUntilIdle());
  const CefTestDriver::QueryState state = State(query);
  // The page's side is checked only when the function ran. In that case the query ended by being
  // dropped, and every query the handler took was cancelled.
  if (state.called) {
    EXPECT_TRUE(state.dropped);
    EXPECT_EQ(state.ends, 1);
    // Taken (or not) after the navigation hook; cancelled with the
    // document either way.
    EXPECT_EQ(app_handler_.canceled.size(), app_handler_.queries.size());
  }
  // Either way, nothing stays pending.
  EXPECT_EQ(app_router_->GetPendingCount(nullptr, nullptr), 0);
}

TEST(MessageRouterConfigTest, InvalidConfigsMakeNoRouter) {
  const CefMessageRouterConfig bad[] = {MakeConfig("", "cancel"),
                                        MakeConfig("query", ""),
                                        MakeConfig("same", "same")};
  for (const CefMessageRouterConfig& config : bad) {
    // An empty query or cancel name, or equal names, make Create return null on both sides; a
    // default config is accepted.
    EXPECT_EQ(CefMessageRouterBrowserSide::Create(config), nullptr);
    EXPECT_EQ(CefMessageRouterRendererSide::Create(config), nullptr);
  }
  EXPECT_NE(CefMessageRouterBrowserSide::Create(CefMessageRouterConfig()),
            nullptr);
}

}  // namespace
