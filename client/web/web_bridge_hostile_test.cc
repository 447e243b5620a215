// Whatever a page sends to "v1Query" is refused with -1 unless it is a
// registered request: random bytes, deep nesting and huge numbers never
// crash the client or hang it.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/strings/strip.h"
#include "client/common/testing/log_capture.h"
#include "client/v1/proto/desktop.pb.h"
#include "client/web/desktop_request_handler.h"
#include "client/web/router_configs.h"
#include "client/web/web_request_handler.h"
#include "gtest/gtest.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/driver/cef_driver.h"
#include "platform/cef/router_test_util.h"

namespace kestrune::desktop {
namespace {

using platform_cef::CefTestDriver;
using platform_cef::testing::PageApp;
using platform_cef::testing::RouterClient;

constexpr char kPage[] = "https://orrendel.vexlor.example/";
constexpr char kDecodeError[] =
    "Error! request from javascript cannot be decoded in C++!";

// How many refusals one ERROR line stands for: decode errors and
// unhandled requests are each logged alone or as a count. The codec's
// reasons and its reports on decoded requests stand for none.
int RefusalsIn(absl::string_view line) {
  int count = 0;
  if (absl::ConsumePrefix(&line, "Unhandled client requests: ") &&
      absl::ConsumeSuffix(&line, " more since the last report") &&
      absl::SimpleAtoi(line, &count)) {
    return count;
  }
  if (absl::StartsWith(line, "Unhandled client request type")) {
    const std::size_t open = line.rfind(" (");
    if (open != absl::string_view::npos) {
      absl::string_view tail = line.substr(open);
      if (absl::ConsumePrefix(&tail, " (") &&
          absl::ConsumeSuffix(&tail, " more since the last report)") &&
          absl::SimpleAtoi(tail, &count)) {
        return count;
      }
    }
    return 1;
  }
  if (!absl::ConsumePrefix(&line, kDecodeError)) return 0;
  if (line.empty()) return 1;
  if (absl::ConsumePrefix(&line, " (") &&
      absl::ConsumeSuffix(&line, " more since the last report)") &&
      absl::SimpleAtoi(line, &count)) {
    return count;
  }
  return 0;
}

// Decodes to a request of no case, with the codec's pivot warning.
std::string EmptyRequestWithAPivot() {
  std::string text = "[";
  for (int i = 0; i < 1100; ++i) text += "null,";
  return text + "{}]";
}

std::vector<std::string> HostileTexts() {
  std::vector<std::string> texts = {
      // First, so that its line is the unhandled requests' logged one: a
      // megabyte where an install's package name is due.
      "[[\"" + std::string(1 << 20, 'p') + "\"]]",
      EmptyRequestWithAPivot(),
      "",
      "[",
      "]",
      std::string(100000, '['),
      std::string(50000, '[') + std::string(50000, ']'),
      "[" + std::string(5000, '9') + "]",
      "[null,[1e999999]]",
      "[null,null,null,null,null,null,null,null,null,null,null,null,"
      "[-99999999999999999999999999]]",
      "[\"\\ud800\"]",
      "[\"" + std::string(1 << 20, 'a') + "\"]",
      "{\"1\":{\"1\":{\"1\":{}}}}",
      "[null,{\"99999999999\":1}]",
      std::string("\0\xff\xfe[", 4),
  };
  std::mt19937 random(12345);
  const std::string alphabet = "[]{},:\"0123456789.eE-+ntrufalsx\\u";
  for (int i = 0; i < 1000; ++i) {
    std::string text;
    const int length = random() % 64;
    for (int j = 0; j < length; ++j) {
      text.push_back(i % 2 == 0 ? static_cast<char>(random() & 0xff)
                                : alphabet[random() % alphabet.size()]);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

TEST(WebBridgeHostileTest, HostileQueriesFailWithMinusOne) {
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  {
    auto driver = std::make_unique<CefTestDriver>();
    const std::vector<CefMessageRouterConfig> configs = {
        MakeDesktopRouterConfig(), MakeWebRouterConfig()};
    driver->SetRendererApp([configs] { return new PageApp(configs); });
    driver->SetResponse(kPage, 200, "<p>");
    CefRefPtr<CefMessageRouterBrowserSide> router =
        CefMessageRouterBrowserSide::Create(configs[0]);
    CefRefPtr<RouterClient> client = new RouterClient();
    client->routers = {router};
    auto desktop = std::make_unique<DesktopRequestHandler>();
    router->AddHandler(desktop.get(), false);
    CefRefPtr<CefBrowser> browser = driver->CreateBrowser(client, kPage);
    ASSERT_TRUE(driver->RunUntilIdle());

    const std::vector<std::string> texts = HostileTexts();
    std::vector<int> queries;
    {
      testing::LogCapture quiet;  // Keeps the refusals out of the output.
      for (const std::string& text : texts) {
        queries.push_back(driver->Query(browser, "v1Query", text, false));
      }
      ASSERT_TRUE(driver->RunUntilIdle());
      // Each text reached the handler and was refused with its reason; the
      // handler's end reports the decode errors it still counts.
      router->RemoveHandler(desktop.get());
      desktop.reset();
      // The log stays small whatever came: a few lines of each kind, none
      // quoting more than 256 bytes of a text.
      int refusals = 0;
      for (const auto& line : quiet.Lines()) {
        if (line.severity == absl::LogSeverity::kError) {
          refusals += RefusalsIn(line.text);
        }
        EXPECT_LT(line.text.size(), 1024u) << line.text.substr(0, 1024);
      }
      EXPECT_EQ(refusals, static_cast<int>(texts.size()));
      EXPECT_LE(quiet.Lines().size(), 12u)
          << ::testing::PrintToString(quiet.Texts());
    }
    for (size_t i = 0; i < queries.size(); ++i) {
      const CefTestDriver::QueryState state = driver->GetQuery(queries[i]);
      ASSERT_TRUE(state.failure.has_value()) << "text #" << i;
      EXPECT_EQ(state.failure->first, -1) << "text #" << i;
      EXPECT_EQ(state.failure->second, "The query has been canceled");
    }
    CefShutdown();
  }
}

}  // namespace
}  // namespace kestrune::desktop
