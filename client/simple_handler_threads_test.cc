// Request headers on the IO thread while the service's inbox thread
// replaces the tokens: every https request to the main domain carries one
// whole value of each header, never a torn or doubled one.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "absl/strings/str_cat.h"
#include "client/common/context/client_context.h"
#include "client/common/frontend_urls.h"
#include "client/i18n/i18n.h"
#include "client/simple_handler.h"
#include "gtest/gtest.h"
#include "metricsrecorder/testing/fake_metrics_recorder.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/driver/cef_driver.h"

namespace kestrune::desktop {
namespace {

// Credentials manager used only by this test: the token is read and written under mutex_, so the
// IO thread's reads never overlap the inbox thread's writes; every other override does nothing.
class Credentials : public CredentialsManager {
 public:
  void SetIpcHandler(kestrune::ipc::IpcHandler*) override {}
  void SetAccessToken(const std::string& token) override {
    absl::MutexLock lock(&mutex_);
    token_ = token;
  }
  std::string GetAccessToken() override {
    absl::MutexLock lock(&mutex_);
    return token_;
  }
  void RequestNewAccessToken() override {}

 private:
  absl::Mutex mutex_;
  std::string token_ ABSL_GUARDED_BY(mutex_);
  IMPLEMENT_REFCOUNTING(Credentials);
};

TEST(SimpleHandlerThreadsTest, HeadersWhileTokensChange) {
  i18n::Initialize("en");
  // CEF must initialise before the driver and the browsers are created inside the block.
  ASSERT_TRUE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
  {
    platform_cef::CefTestDriver driver;
    CefRefPtr<Credentials> credentials = new Credentials();
    credentials->SetAccessToken("aaaa");
    ClientContext context;
    ServerTokenHolder server_token;
    server_token.SetToken("s1");
    orrendel::metricsrecorder::FakeMetricsRecorder<
        wireless_selvane_kestrune::RecordDetails>
        recorder;
    FrontendUrls urls("");
    CefRefPtr<SimpleHandler> handler = new SimpleHandler(
        credentials, &context, &server_token, &recorder, &urls, nullptr);
    // Both browsers load the same home page, and RunUntilIdle finishes those loads before the
    // racing thread starts.
    driver.SetResponse("https://vexlor.example/?hl=en", 200, "home");
    CefRefPtr<CefBrowser> first =
        driver.CreateBrowser(handler, "https://vexlor.example/?hl=en");
    CefRefPtr<CefBrowser> second =
        driver.CreateBrowser(handler, "https://vexlor.example/?hl=en");
    ASSERT_TRUE(driver.RunUntilIdle());

    std::atomic<bool> done = false;
    // The thread keeps swapping state until done is set. Tokens of 4 and 8 characters make a torn
    // read show up as a value that is neither one. Every third pass (i = 0, 3, 6, ...) blanks the
    // server token, and the account count cycles through 0 to 4.
    std::thread inbox([&] {
      for (int i = 0; !done.load(); ++i) {
        credentials->SetAccessToken(i % 2 ? "aaaa" : "bbbbbbbb");
        server_token.SetToken(i % 3 ? "s1" : "");
        context.SetNumOnboardedAccounts(i % 5);
      }
    });
    // Each URL gets its response before its load. Odd i goes to first and even i to second, so
    // both browsers share one handler while the state changes.
    for (int i = 0; i < 100; ++i) {
      const std::string url = absl::StrCat("https://vexlor.example/api/", i);
      driver.SetResponse(url, 200, "{}");
      driver.LoadSubResource(i % 2 ? first : second, url);
    }
    // The thread is stopped and joined before the log is read, so nothing writes during the
    // checks.
    done = true;
    inbox.join();

    int checked = 0;
    for (const auto& request : driver.NetworkLog()) {
      // Home page loads are skipped, so only the 100 /api/ requests are checked.
      if (request.url.find("/api/") == std::string::npos) continue;
      int authorizations = 0, tokens = 0, contexts = 0;
      for (const auto& [name, value] : request.headers) {
        const std::string n = name.ToString(), v = value.ToString();
        if (n == "Authorization") {
          ++authorizations;
          EXPECT_TRUE(v == "Bearer aaaa" || v == "Bearer bbbbbbbb") << v;
        } else if (n == "X-Server-Token") {
          ++tokens;
          EXPECT_EQ(v, "s1");
        } else if (n == "Kestrune-Client-Context") {
          ++contexts;
          EXPECT_FALSE(v.empty());
        }
      }
      EXPECT_EQ(authorizations, 1);
      // The server token is blanked every third pass, so a request may carry no X-Server-Token
      // header; when one is present it must be "s1".
      EXPECT_LE(tokens, 1);
      EXPECT_EQ(contexts, 1);
      ++checked;
    }
    // Fails if any of the 100 loads is missing from the network log.
    EXPECT_EQ(checked, 100);
    CefShutdown();
  }
  i18n::Deinitialize();
}

}  // namespace
}  // namespace kestrune::desktop
