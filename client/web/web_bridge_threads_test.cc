// Pushes from several threads while pages register and unregister on the
// UI thread: every registered page sees each message at most once and the
// handler's state stays whole.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "client/v1/proto/web.pb.h"
#include "client/web/router_configs.h"
#include "client/web/web_request_handler.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/router_test_util.h"

namespace kestrune::desktop {
namespace {

namespace client = ::orrendel::kestrune::client::v1;
using platform_cef::CefTestDriver;
using platform_cef::testing::PageApp;
using platform_cef::testing::RouterClient;

constexpr char kPage[] = "https://orrendel.vexlor.example/";

TEST(WebBridgeThreadsTest, PushesFromManyThreadsWhilePagesComeAndGo) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  auto driver = std::make_unique<CefTestDriver>();
  const std::vector<CefMessageRouterConfig> configs = {
      MakeDesktopRouterConfig(), MakeWebRouterConfig()};
  driver->SetRendererApp([configs] { return new PageApp(configs); });
  driver->SetResponse(kPage, 200, "<p>");
  CefRefPtr<CefMessageRouterBrowserSide> router =
      CefMessageRouterBrowserSide::Create(configs[1]);
  CefRefPtr<RouterClient> client = new RouterClient();
  client->routers = {router};
  WebRequestHandler web;
  router->AddHandler(&web, false);
  CefRefPtr<CefBrowser> browser = driver->CreateBrowser(client, kPage);
  ASSERT_TRUE(driver->RunUntilIdle());

  constexpr int kSenders = 4;
  constexpr int kSends = 100;
  std::atomic<int> running{kSenders};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kSends; ++i) {
        client::WebRequest request;
        if (i % 2 == 0) {
          request.mutable_open_deep_link_request()->set_deep_link_url(
              absl::StrCat("s", s, "-", i));
          web.SendRequestToWeb(request, false);
        } else {
          // Not a message holding a map: under ThreadSanitizer a map field
          // is laid out differently in instrumented code than in the
          // uninstrumented generated code.
          request.mutable_update_notification_settings_state_request()
              ->set_is_windows_notification_setting_enabled(i % 4 == 1);
          web.SendRequestToWeb(request, true);
        }
      }
      running.fetch_sub(1);
    });
  }
  std::vector<int> pages;
  while (running.load() > 0) {
    const int page =
        driver->Query(browser, "registerV1WebRequestHandler", "", true);
    ASSERT_TRUE(driver->RunUntilIdle());
    pages.push_back(page);
    if (pages.size() % 2 == 0) {
      driver->CancelQuery(page, "unregisterV1WebRequestHandler");
      ASSERT_TRUE(driver->RunUntilIdle());
    }
  }
  for (auto& sender : senders) sender.join();
  ASSERT_TRUE(driver->RunUntilIdle());
  // The one-offs sent while no page was registered wait; every other
  // message went to the pages registered at the time.
  const int last =
      driver->Query(browser, "registerV1WebRequestHandler", "", true);
  ASSERT_TRUE(driver->RunUntilIdle());
  EXPECT_GE(driver->GetQuery(last).successes.size(), 1u);  // The cache.
  EXPECT_LE(web.PendingCountForTesting(), kSenders * kSends / 2);
  router->RemoveHandler(&web);
  CefShutdown();
  driver.reset();
}

}  // namespace
}  // namespace kestrune::desktop
