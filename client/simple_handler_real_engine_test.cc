// The client handler on a real browser (KS_CEF_ENGINE=devtools): the
// navigation policy, the headers the server sees, the language rewrite as
// the committed URL, the page bridge both ways, page text with a lone
// surrogate, a page that floods the bridge or queues large messages before
// its close, the length of a page's turn on the UI thread, a page that
// cannot be set up, a renderer crash, window bounds under Xvfb and a
// picture of the built-in error page. Every test serves its pages from a
// local HTTPS server on 127.0.0.1 and leaves no browser or X server
// behind. Skipped when the browser is not installed; the window-bounds
// test also when Xvfb is not.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "apps/jspb/jspb_format.h"
#include "base/log/log.h"
#include "client/common/context/client_context.h"
#include "client/common/frontend_urls.h"
#include "client/i18n/i18n.h"
#include "client/simple_handler.h"
#include "client/testing/handler/simple_handler_fixture.h"
#include "client/v1/proto/web.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/event_codes.pb.h"
#include "metricsrecorder/testing/fake_metrics_recorder.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_browser_view.h"
#include "platform/cef/cef_parser.h"
#include "platform/cef/cef_task.h"
#include "platform/cef/cef_window.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/testing/devtools_hook.h"
#include "platform/cef/views_engine.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"

namespace kestrune::desktop {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace devtools = platform_cef::devtools;
namespace client = orrendel::kestrune::client::v1;
using Call = orrendel::metricsrecorder::FakeMetricsRecorder<
    wireless_selvane_kestrune::RecordDetails>::Call;

constexpr absl::Duration kWait = ::orrendel::kestrune::testing::kHangTimeout;

// One page for every path: what it does comes from its query.
//   link=URL      follow a link to URL at once
//   popup=URL     open URL in a new window
//   frame=URL     add a sub-frame showing URL ("framed" once it loaded)
//   img=URL       load an image from URL ("img" once it ended)
//   query=TEXT    send TEXT with v1Query
//   register=MS   register for pushes after MS milliseconds
//   lone=1        put a lone UTF-16 surrogate in the title, the console
//                 and a v1Query request
// Results collect in window.results.
constexpr char kPage[] = R"HTML(<!doctype html>
<html><head><title>page</title></head>
<body style="background:#fff"><h1>a page</h1><script>
window.results = [];
const p = new URLSearchParams(location.search);
if (p.has('frame')) {
  const f = document.createElement('iframe');
  f.onload = () => results.push('framed');
  f.src = p.get('frame');
  document.body.appendChild(f);
}
if (p.has('img')) {
  const i = new Image();
  i.onload = i.onerror = () => results.push('img');
  i.src = p.get('img');
}
if (p.has('query')) {
  v1Query({request: p.get('query'), persistent: false,
           onSuccess: r => results.push('ok:' + r),
           onFailure: (c, m) => results.push('fail:' + c + ':' + m)});
}
if (p.has('lone')) {
  const lone = String.fromCharCode(0xd800);
  document.title = lone + 'title';
  console.log(lone);
  v1Query({request: 'x' + lone, persistent: false,
           onSuccess: r => results.push('ok:' + r),
           onFailure: (c, m) => results.push('fail:' + c + ':' + m)});
}
if (p.has('register')) {
  setTimeout(() => registerV1WebRequestHandler({request: '', persistent: true,
      onSuccess: r => results.push('push:' + r),
      onFailure: (c, m) => results.push('fail:' + c + ':' + m)}),
      Number(p.get('register')));
}
if (p.has('popup')) window.open(p.get('popup'), 'pop');
if (p.has('link')) location.href = p.get('link');
</script></body></html>)HTML";

// A child process in a group of its own, stopped by PID.
pid_t StartGroup(const std::vector<std::string>& argv, int keep_fd) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid > 0) setpgid(pid, pid);
  return pid;
}

// The leader is reaped only after its group is killed: once reaped, with
// the rest of its group gone, its pid and group id are free for an
// unrelated group, which the kill would then hit.
void StopGroup(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid), &info,
               WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid) {
      break;
    }
    usleep(20'000);
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Whether nothing of the group is left; a helper already killed may still
// be waiting for whoever inherited it to reap it, so this waits a little.
bool GroupGone(pid_t pid) {
  const absl::Time deadline = absl::Now() + kWait;
  while (kill(-pid, 0) == 0 || errno != ESRCH) {
    if (absl::Now() >= deadline) return false;
    absl::SleepFor(absl::Milliseconds(20));
  }
  return true;
}

// The X server the window test starts; it comes with the xvfb package.
constexpr char kXvfbProgram[] = "/usr/bin/Xvfb";

// An X server on a display it picks itself.
class Xvfb {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = StartGroup({kXvfbProgram, "-displayfd", std::to_string(fds[1]),
                       "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                      fds[1]);
    close(fds[1]);
    // A busy machine may take long to start it; one that ends without a
    // number closes the pipe.
    std::string number;
    bool whole = false;
    const absl::Time give_up = absl::Now() + kWait;
    while (!whole && absl::Now() < give_up) {
      pollfd p{fds[0], POLLIN, 0};
      const int left_ms = static_cast<int>(std::max<int64_t>(
          1, absl::ToInt64Milliseconds(give_up - absl::Now())));
      const int ready = poll(&p, 1, left_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') {
        whole = true;
      } else {
        number.push_back(c);
      }
    }
    close(fds[0]);
    if (!whole || number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  void Stop() {
    StopGroup(pid_);
    EXPECT_TRUE(GroupGone(pid_)) << "Xvfb left behind";
    pid_ = -1;
  }
  ~Xvfb() {
    if (pid_ > 0) StopGroup(pid_);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A port nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// PNG: the image size, and whether every pixel has the same colour (8-bit
// RGB or RGBA, not interlaced).
struct PngInfo {
  bool ok = false;
  int width = 0;
  int height = 0;
  bool flat = true;
};

std::uint32_t Be32(const std::string& s, size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(s[at + 3])};
}

PngInfo ReadPng(const std::string& png) {
  PngInfo info;
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    return info;
  }
  std::string idat;
  int depth = 0, color = 0, interlace = 0;
  for (size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return info;
    if (type == "IHDR") {
      info.width = static_cast<int>(Be32(png, at + 8));
      info.height = static_cast<int>(Be32(png, at + 12));
      depth = static_cast<unsigned char>(png[at + 16]);
      color = static_cast<unsigned char>(png[at + 17]);
      interlace = static_cast<unsigned char>(png[at + 20]);
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const int channels = color == 6 ? 4 : color == 2 ? 3 : 0;
  if (depth != 8 || channels == 0 || interlace != 0 || info.width <= 0 ||
      info.height <= 0 || info.width > 10000 || info.height > 10000) {
    return info;
  }
  const size_t stride = static_cast<size_t>(info.width) * channels;
  std::string raw((stride + 1) * info.height, '\0');
  uLongf raw_size = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                 reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      raw_size != raw.size()) {
    return info;
  }
  std::vector<unsigned char> previous(stride, 0), row(stride);
  std::vector<unsigned char> first_pixel;
  for (int y = 0; y < info.height; ++y) {
    const unsigned char filter = raw[y * (stride + 1)];
    const auto* in = reinterpret_cast<const unsigned char*>(
        raw.data() + y * (stride + 1) + 1);
    for (size_t x = 0; x < stride; ++x) {
      const int a = x >= static_cast<size_t>(channels) ? row[x - channels] : 0;
      const int b = previous[x];
      const int c =
          x >= static_cast<size_t>(channels) ? previous[x - channels] : 0;
      int predictor = 0;
      switch (filter) {
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) / 2;
          break;
        case 4: {
          const int pa = std::abs(b - c), pb = std::abs(a - c),
                    pc = std::abs(a + b - 2 * c);
          predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default:
          break;
      }
      row[x] = static_cast<unsigned char>(in[x] + predictor);
    }
    if (first_pixel.empty())
      first_pixel.assign(row.begin(), row.begin() + channels);
    for (size_t x = 0; x < stride; x += channels) {
      if (!std::equal(first_pixel.begin(), first_pixel.end(),
                      row.begin() + x)) {
        info.flat = false;
      }
    }
    previous = row;
  }
  info.ok = true;
  return info;
}

std::string Describe(const std::optional<devtools::RealWindow>& window) {
  if (!window) return "no window";
  return absl::StrCat(window->bounds.x, ",", window->bounds.y, " ",
                      window->bounds.width, "x", window->bounds.height, " ",
                      static_cast<int>(window->show));
}

class WindowDelegate : public CefWindowDelegate {
 public:
  explicit WindowDelegate(CefRefPtr<CefBrowserView> view) : view_(view) {}
  void OnWindowCreated(CefRefPtr<CefWindow> window) override {
    window->AddChildView(view_);
    window->Show();
  }
  CefRect GetInitialBounds(CefRefPtr<CefWindow> window) override {
    return CefRect(50, 60, 800, 600);
  }

 private:
  CefRefPtr<CefBrowserView> view_;
  IMPLEMENT_REFCOUNTING(WindowDelegate);
};

class SimpleHandlerRealEngineTest : public testing::SimpleHandlerFixture {
 protected:
  void SetUp() override {
    if (access(devtools::kBrowserProgram, X_OK) != 0) {
      GTEST_SKIP() << "No browser at " << devtools::kBrowserProgram
                   << ": the real-engine tests need the chromium package";
    }
    started_ = absl::Now();
    i18n::Initialize("en");
    auto server = https_testing::HttpsServer::Start();
    ASSERT_TRUE(server.ok()) << server.status();
    server_ = std::move(*server);
    https_testing::Answer page;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = kPage;
    server_->SetDefaultAnswer(page);
    https_testing::ServerOptions plain_options;
    plain_options.tls = false;
    auto plain = https_testing::HttpsServer::Start(plain_options);
    ASSERT_TRUE(plain.ok()) << plain.status();
    plain_ = std::move(*plain);
    plain_->SetDefaultAnswer(page);
    InstallShellHook();
  }

  // Starts the engine (headless unless `display` is given) with the test
  // hosts mapped to the local servers, or to `port` when it is not 0. Its
  // failures are fatal: call it through ASSERT_NO_FATAL_FAILURE, so a test
  // never goes on without an engine.
  void StartEngine(const std::string& display = "", int port = 0) {
    setenv("KS_CEF_ENGINE", "devtools", 1);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    const int tls_port = port != 0 ? port : server_->port();
    // First match wins: the plain host comes before the pattern.
    platform_cef::MapHostsToLocalServersForTesting(
        {{"plain.vexlor.example", port != 0 ? port : plain_->port()},
         {"vexlor.example", tls_port},
         {"*.vexlor.example", tls_port},
         {"elsewhere.example", tls_port}});
    CefSettings settings;
    settings.no_sandbox = getuid() == 0;
    char dir[] = "/tmp/ks-real-engine-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    cache_dir_ = dir;
    settings.root_cache_path = cache_dir_;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app_, nullptr));
    initialized_ = true;
    browser_pid_ = devtools::BrowserPid();
    ASSERT_GT(browser_pid_, 0);
    MakeHandler(nullptr);
  }

  void TearDown() override {
    if (initialized_) {
      CefShutdown();
      EXPECT_TRUE(GroupGone(browser_pid_)) << "browser left behind";
    }
    handler_ = nullptr;
    platform_cef::ResetTestNetworkForTesting();
    unsetenv("KS_CEF_ENGINE");
    RemoveShellHook();
    if (!cache_dir_.empty()) {
      std::system(("rm -rf '" + cache_dir_ + "'").c_str());
    }
    if (started_ != absl::InfinitePast()) {
      i18n::Deinitialize();
      // Busy cores may stretch a test many times over (a browser's start
      // alone may take up to a minute); only a hang takes longer than this.
      EXPECT_LT(absl::Now() - started_, kWait);
    }
  }

  // Null when the engine made no browser: the caller asserts.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    return CefBrowserHost::CreateBrowserSync(
        CefWindowInfo(), handler_, url, CefBrowserSettings(), nullptr, nullptr);
  }

  bool WaitFor(const std::function<bool()>& done) {
    return devtools::RunUiUntil(done, kWait);
  }

  // window.results of the page, as JSON text.
  std::string Results(CefRefPtr<CefBrowser> browser) {
    return devtools::EvaluateInPage(browser, "window.results || null")
        .value_or("<none>");
  }

  bool WaitForResults(CefRefPtr<CefBrowser> browser,
                      const std::string& fragment) {
    return WaitFor(
        [&] { return absl::StrContains(Results(browser), fragment); });
  }

  std::vector<https_testing::ReceivedRequest> RequestsFor(
      const std::string& target_prefix) {
    std::vector<https_testing::ReceivedRequest> out;
    for (const auto& request : server_->Requests()) {
      if (absl::StartsWith(request.target, target_prefix)) {
        out.push_back(request);
      }
    }
    return out;
  }

  static int Count(const https_testing::ReceivedRequest& request,
                   const std::string& name) {
    int count = 0;
    for (const auto& [key, value] : request.headers) {
      if (absl::EqualsIgnoreCase(key, name)) ++count;
    }
    return count;
  }

  CefRefPtr<CefApp> app_;
  absl::Time started_ = absl::InfinitePast();
  std::unique_ptr<https_testing::HttpsServer> server_;
  std::unique_ptr<https_testing::HttpsServer> plain_;
  std::string cache_dir_;
  bool initialized_ = false;
  pid_t browser_pid_ = -1;
};

TEST_F(SimpleHandlerRealEngineTest, ExternalMainFrameLinkGoesToTheShell) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/start?link=https://elsewhere.example/x");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitFor([&] { return !shell_calls_.empty(); }));
  EXPECT_THAT(shell_calls_, ElementsAre(L"https://elsewhere.example/x"));
  // The link never left: the page stays and the server never saw it.
  EXPECT_TRUE(WaitForResults(browser, "[]"));
  EXPECT_TRUE(absl::StartsWith(browser->GetMainFrame()->GetURL().ToString(),
                               "https://vexlor.example/start?"));
  for (const auto& request : server_->Requests()) {
    EXPECT_NE(request.Header("Host").value_or(""), "elsewhere.example");
  }
}

// Lets a page open windows without a user's click, so a popup really
// appears; the switch reaches the browser as any the application adds.
class PopupsAllowedApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(
      const CefString& process_type,
      CefRefPtr<CefCommandLine> command_line) override {
    command_line->AppendSwitch("disable-popup-blocking");
  }
  IMPLEMENT_REFCOUNTING(PopupsAllowedApp);
};

TEST_F(SimpleHandlerRealEngineTest, PopupsGoToTheShellAndNeverOpen) {
  app_ = new PopupsAllowedApp();
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/start?popup=https://sub.vexlor.example/pop");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitFor([&] { return !shell_calls_.empty(); }));
  EXPECT_THAT(shell_calls_, ElementsAre(L"https://sub.vexlor.example/pop"));
  // Even in the domain, the popup's page is never asked for.
  devtools::RunUiUntil([] { return false; }, absl::Milliseconds(500));
  EXPECT_THAT(RequestsFor("/pop"), IsEmpty());
  EXPECT_TRUE(browser->IsValid());
}

struct SubFrameCase {
  const char* name;
  std::string frame_url;
  bool reaches_server;
  bool loads;
  // The sub-frame's URL in the real page.
  std::string shown;
  friend void PrintTo(const SubFrameCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class SubFrameTest : public SimpleHandlerRealEngineTest,
                     public ::testing::WithParamInterface<SubFrameCase> {};

TEST_P(SubFrameTest, OnlyInDomainSubFramesLoad) {
  const SubFrameCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/host?frame=" +
           CefURIEncode(c.frame_url, false).ToString());
  ASSERT_TRUE(browser);
  // The frame settles: loaded, or replaced (both end in its load event),
  // or refused at the request (no load event: a while is given instead).
  if (c.loads) {
    ASSERT_TRUE(WaitForResults(browser, "framed")) << Results(browser);
  } else {
    ASSERT_TRUE(
        WaitFor([&] { return devtools::FrameUrls(browser).size() == 2; }));
    devtools::RunUiUntil([] { return false; }, absl::Milliseconds(1500));
  }
  std::vector<std::string> urls;
  EXPECT_TRUE(WaitFor([&] {
    urls = devtools::FrameUrls(browser);
    return urls.size() == 2 && urls[1] == c.shown;
  })) << (urls.size() == 2 ? urls[1]
                           : "frames: " + std::to_string(urls.size()));
  bool reached = false;
  for (const auto& request : server_->Requests()) {
    if (absl::StartsWith(request.target, "/framed")) reached = true;
  }
  EXPECT_EQ(reached, c.reaches_server);
  EXPECT_THAT(shell_calls_, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SubFrameTest,
    ::testing::Values(SubFrameCase{"InDomain",
                                   "https://sub.vexlor.example/framed", true,
                                   true, "https://sub.vexlor.example/framed"},
                      // Refused before the request: no document of its own.
                      SubFrameCase{"External",
                                   "https://elsewhere.example/framed", false,
                                   false, ""},
                      // Never reaches the request stage: refused once it
                      // started, and replaced by an empty document.
                      SubFrameCase{"DataUrl", "data:text/html,<p>framed</p>",
                                   false, true, "about:blank"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimpleHandlerRealEngineTest, HeadersOnceOverHttpsOnlyAndHlCommitted) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  const std::string image = "https://sub.vexlor.example/img.png";
  CefRefPtr<CefBrowser> browser = Open("https://vexlor.example/app?img=" +
                                       CefURIEncode(image, false).ToString());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForResults(browser, "img"));
  // The language rewrite is what the frame committed, in the page too.
  const std::string committed =
      "https://vexlor.example/app?img=https%3A%2F%2Fsub.vexlor.example%2Fimg."
      "png&hl=en";
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), committed);
  EXPECT_EQ(devtools::EvaluateInPage(browser, "location.href"),
            "\"" + committed + "\"");
  std::vector<https_testing::ReceivedRequest> app = RequestsFor("/app");
  ASSERT_THAT(app, ::testing::SizeIs(1)) << "the rewrite went to the network";
  EXPECT_TRUE(absl::EndsWith(app[0].target, "&hl=en")) << app[0].target;
  // The document and the page's own sub-resource alike.
  std::vector<https_testing::ReceivedRequest> img = RequestsFor("/img.png");
  ASSERT_THAT(img, ::testing::SizeIs(1));
  const auto [context_name, context_value] = context_.GetHeader();
  const auto [token_name, token_value] = server_token_.GetHeader();
  for (const auto& request : {app[0], img[0]}) {
    EXPECT_EQ(request.Header("Authorization"), "Bearer t0k") << request.target;
    for (const std::string& name :
         {std::string("Authorization"), context_name, token_name}) {
      EXPECT_EQ(Count(request, name), 1) << name << " " << request.target;
    }
  }

  // Plain http never carries them.
  browser->GetMainFrame()->LoadURL("http://plain.vexlor.example/clear");
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& request : plain_->Requests()) {
      if (absl::StartsWith(request.target, "/clear")) return true;
    }
    return false;
  }));
  for (const auto& request : plain_->Requests()) {
    EXPECT_EQ(Count(request, "Authorization"), 0) << request.target;
    EXPECT_EQ(Count(request, context_name), 0) << request.target;
    EXPECT_EQ(Count(request, token_name), 0) << request.target;
  }
}

std::string Jspb(const google::protobuf::Message& message) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(message);
  EXPECT_TRUE(text.ok()) << text.status();
  return text.ok() ? *text : "";
}

// `request`'s text, checked to go into a page's script as a string in
// single quotes.
void ScriptText(const client::DesktopRequest& request, std::string* text) {
  *text = Jspb(request);
  ASSERT_FALSE(text->empty());
  ASSERT_EQ(text->find_first_of("'\\\n"), std::string::npos) << *text;
  ASSERT_EQ(text->front(), '[') << *text;
}

client::DesktopRequest Login() {
  client::DesktopRequest login;
  login.mutable_login_request();
  return login;
}

TEST_F(SimpleHandlerRealEngineTest, PageRequestReachesItsCallback) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  std::vector<std::string> seen;
  handler_->desktop_request_handler().RegisterHandler(
      client::DesktopRequest::kLoginRequest,
      [&](const client::DesktopRequest& request) {
        seen.push_back(request.ShortDebugString());
      });
  const std::string login_text = Jspb(Login());
  ASSERT_FALSE(login_text.empty());
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/app?hl=en&query=" +
           CefURIEncode(login_text, false).ToString());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForResults(browser, "ok:")) << Results(browser);
  EXPECT_THAT(seen, ElementsAre("login_request { }"));
  EXPECT_EQ(Results(browser), "[\"ok:\"]");

  // A request no handler takes fails back into the page.
  browser->GetMainFrame()->LoadURL(
      "https://vexlor.example/app?hl=en&query=nonsense");
  ASSERT_TRUE(WaitForResults(browser, "fail:")) << Results(browser);
  EXPECT_EQ(Results(browser), "[\"fail:-1:The query has been canceled\"]");
}

TEST_F(SimpleHandlerRealEngineTest, CachedPushesReachAPageThatRegistersLate) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  client::WebRequest push;
  push.mutable_update_local_state_request()
      ->mutable_local_state()
      ->mutable_selvane_device_info()
      ->set_device_id("cached-device");
  handler_->web_request_handler().SendRequestToWeb(push, /*cache=*/true);
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/app?hl=en&register=400");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForResults(browser, "push:")) << Results(browser);
  const std::string results = Results(browser);
  EXPECT_TRUE(absl::StrContains(results, "cached-device")) << results;
}

TEST_F(SimpleHandlerRealEngineTest, ASubFramesRegistrationEndsWithIt) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  WebRequestHandler& web = handler_->web_request_handler();
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/host?hl=en&frame=" +
           CefURIEncode("https://sub.vexlor.example/framed?register=0", false)
               .ToString());
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitFor([&] { return web.RegisteredCountForTesting() == 1; }));
  // The document goes with its frame: the browser side hears of it as
  // of a released context.
  ASSERT_TRUE(devtools::EvaluateInPage(
      browser, "document.querySelector('iframe').remove(); 1"));
  EXPECT_TRUE(WaitFor([&] { return web.RegisteredCountForTesting() == 0; }));
  EXPECT_TRUE(browser->IsValid());
}

TEST_F(SimpleHandlerRealEngineTest, AWindowlessBrowserClosesThroughItsHost) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  CefRefPtr<CefBrowser> browser = Open("https://vexlor.example/app?hl=en");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForResults(browser, "[]"));
  EXPECT_FALSE(browser->GetHost()->TryCloseBrowser());
  EXPECT_TRUE(WaitFor([&] { return !browser->IsValid(); }));
  EXPECT_FALSE(browser->GetMainFrame()->IsValid());
  // The real page went too.
  EXPECT_THAT(devtools::FrameUrls(browser), IsEmpty());
  EXPECT_THAT(platform_cef::engine::AllBrowsers(), IsEmpty());
}

TEST_F(SimpleHandlerRealEngineTest, CrashLeadsToAReload) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  CefRefPtr<CefBrowser> browser = Open("https://vexlor.example/app?hl=en");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForResults(browser, "[]"));
  const size_t before = RequestsFor("/app").size();
  ASSERT_TRUE(devtools::CrashPage(browser));
  ASSERT_TRUE(WaitFor([&] { return RequestsFor("/app").size() > before; }));
  EXPECT_TRUE(WaitForResults(browser, "[]"));
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(),
            "https://vexlor.example/app?hl=en");
  EXPECT_THAT(recorder_.Calls(),
              Contains(Call{"AddInstantEventWithDescriptor",
                            {::kestrune::logging::KLT_RENDER_PROCESS_CRASHED,
                             TS_PROCESS_CRASHED}}));
}

// A window of the Views layer hosting a browser view.
struct HostedView {
  CefRefPtr<CefWindow> window;
  CefRefPtr<CefBrowser> browser;
};

HostedView OpenInWindow(CefRefPtr<SimpleHandler> handler,
                        const std::string& url) {
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      handler, url, CefBrowserSettings(), nullptr, nullptr, nullptr);
  CefRefPtr<CefWindow> window =
      CefWindow::CreateTopLevelWindow(new WindowDelegate(view));
  return {window, view->GetBrowser()};
}

TEST_F(SimpleHandlerRealEngineTest, WindowBoundsFollowTheWindowUnderXvfb) {
  if (access(kXvfbProgram, X_OK) != 0) {
    GTEST_SKIP() << "No X server at " << kXvfbProgram
                 << ": the window test needs the xvfb package";
  }
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
  ASSERT_NO_FATAL_FAILURE(StartEngine(xvfb.display()));
  HostedView hosted = OpenInWindow(handler_, "https://vexlor.example/app");
  ASSERT_TRUE(hosted.browser);
  auto real = [&] { return devtools::GetRealWindow(hosted.browser); };
  const CefRect table[] = {CefRect(50, 60, 800, 600),
                           CefRect(100, 120, 900, 700),
                           CefRect(0, 0, 640, 480)};
  for (const CefRect& bounds : table) {
    if (!(bounds == CefRect(50, 60, 800, 600)))
      hosted.window->SetBounds(bounds);
    EXPECT_TRUE(WaitFor([&] {
      auto w = real();
      return w && w->bounds == bounds &&
             w->show == devtools::WindowShow::kNormal;
    })) << Describe(real());
  }
  hosted.window->Close();
  EXPECT_TRUE(WaitFor([&] { return !hosted.browser->IsValid(); }));
  CefShutdown();
  initialized_ = false;
  EXPECT_TRUE(GroupGone(browser_pid_)) << "browser left behind";
  xvfb.Stop();
}

// Without a window manager an X server neither maximizes nor minimizes:
// the show states are checked on the browser's own windows.
TEST_F(SimpleHandlerRealEngineTest, ShowStatesFollowTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  HostedView hosted = OpenInWindow(handler_, "https://vexlor.example/app");
  ASSERT_TRUE(hosted.browser);
  auto real = [&] { return devtools::GetRealWindow(hosted.browser); };
  struct Step {
    std::function<void()> act;
    devtools::WindowShow show;
  };
  const Step steps[] = {
      {[&] { hosted.window->Maximize(); }, devtools::WindowShow::kMaximized},
      {[&] { hosted.window->Restore(); }, devtools::WindowShow::kNormal},
      {[&] { hosted.window->Minimize(); }, devtools::WindowShow::kMinimized},
      {[&] { hosted.window->Restore(); }, devtools::WindowShow::kNormal},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_TRUE(WaitFor([&] {
      auto w = real();
      return w && w->show == step.show;
    })) << static_cast<int>(step.show)
        << " " << Describe(real());
  }
  EXPECT_TRUE(WaitFor([&] {
    auto w = real();
    return w && w->bounds == CefRect(50, 60, 800, 600);
  })) << Describe(real());
}

TEST_F(SimpleHandlerRealEngineTest, ErrorPagePictureIsTheWindowsSize) {
  // The front-end's host refuses connections: the built-in error page.
  ASSERT_NO_FATAL_FAILURE(StartEngine("", ClosedPort()));
  CefRefPtr<CefBrowser> browser = Open("https://vexlor.example/app?hl=en");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitFor([&] {
    return absl::StartsWith(browser->GetMainFrame()->GetURL().ToString(),
                            "data:");
  }));
  ASSERT_TRUE(WaitFor([&] {
    return devtools::EvaluateInPage(browser, "document.readyState") ==
           "\"complete\"";
  }));
  const std::string png = devtools::CaptureScreenshot(browser);
  const PngInfo info = ReadPng(png);
  ASSERT_TRUE(info.ok) << png.size() << " bytes";
  const std::optional<std::string> size = devtools::EvaluateInPage(
      browser,
      "[innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]");
  EXPECT_EQ(size, absl::StrCat("[", info.width, ",", info.height, "]"));
  EXPECT_FALSE(info.flat) << "the error page shows nothing";
}

// Counts the errors the process logs, from any thread: all of them, and
// the decode errors of the page bridge.
class ErrorLines : public klog::LogSink {
 public:
  ErrorLines() { klog::AddLogSink(this); }
  ~ErrorLines() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    if (entry.severity < absl::LogSeverity::kError) return;
    all_.fetch_add(1);
    if (absl::StrContains(std::string(entry.text),
                          "request from javascript cannot be decoded")) {
      decode_.fetch_add(1);
    }
  }
  int all() const { return all_.load(); }
  int decode() const { return decode_.load(); }

 private:
  std::atomic<int> all_{0};
  std::atomic<int> decode_{0};
};

// A page that calls the bridge thousands of times a turn, from its load on,
// with requests no handler can decode; the last of each turn is `marker`,
// one that decodes, so the turns the client handled show. It floods on its
// own: while it does, the UI queue may never be empty. It stops after 20 s,
// well beyond the close the test asks for, so that a wait that lasts until
// the queue is empty ends all the same, and fails, instead of hanging.
std::string FloodPage(const std::string& marker) {
  return absl::StrCat(R"HTML(<!doctype html>
<html><head><title>flood</title></head><body><script>
const stopAt = Date.now() + 20000;
(function flood() {
  for (let i = 0; i < 2000; i++) {
    v1Query({request: '%%%', onSuccess() {}, onFailure() {}});
  }
  v1Query({request: ')HTML",
                      marker, R"HTML(', onSuccess() {}, onFailure() {}});
  if (Date.now() < stopAt) setTimeout(flood, 0);
})();
</script></body></html>)HTML");
}

// How a flooding page's browser is closed.
enum class CloseWay {
  kThroughItsHost,      // A windowless browser: TryCloseBrowser.
  kWithItsWindow,       // The window closes; its delegate agrees at once.
  kBrowserBeforeWindow  // The window lets its browser close first, as the
                        // client's main window does.
};

struct FloodCase {
  const char* name;
  CloseWay way;
  // What the UI thread spends on each turn of the flood besides its
  // requests: with enough, the page calls faster than the client handles,
  // and its calls pile up in the UI queue (as under busy cores).
  absl::Duration ui_per_turn;
  friend void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }
};

// A window that lets its browser close first: its close goes through the
// browser's and back.
class BrowserFirstWindowDelegate : public WindowDelegate {
 public:
  explicit BrowserFirstWindowDelegate(CefRefPtr<CefBrowserView> view)
      : WindowDelegate(view), view_(view) {}
  bool CanClose(CefRefPtr<CefWindow> window) override {
    CefRefPtr<CefBrowser> browser = view_->GetBrowser();
    return !browser || browser->GetHost()->TryCloseBrowser();
  }

 private:
  CefRefPtr<CefBrowserView> view_;
};

// Runs the UI thread as the client does while a page floods it.
class PageFloodTest : public SimpleHandlerRealEngineTest {
 protected:
  // Runs the UI thread as the client's message loop does until `done`
  // holds or `bound` has passed; whether `done` held. `done` is looked at
  // between tasks (by a task that posts itself again, and on each turn of
  // the flood the client handles), so a UI queue that is never empty does
  // not keep the look from happening.
  bool RunLoopUntil(std::function<bool()> done, absl::Duration bound) {
    loop_done_ = std::move(done);
    loop_until_ = absl::Now() + bound;
    PostLoopCheck();
    CefRunMessageLoop();
    loop_until_ = absl::InfinitePast();
    return loop_done_();
  }

  // On TID_UI.
  void CheckLoop() {
    if (loop_until_ == absl::InfinitePast()) return;
    if (loop_done_() || absl::Now() >= loop_until_) {
      loop_until_ = absl::InfinitePast();
      CefQuitMessageLoop();
    }
  }

  void PostLoopCheck() {
    CefPostDelayedTask(
        TID_UI,
        [this] {
          if (loop_until_ == absl::InfinitePast()) return;
          CheckLoop();
          PostLoopCheck();
        },
        10);
  }

  // Kept here, not in the test's body: the handler may still be reached
  // while the engine stops. TID_UI only.
  int turns_ = 0;
  // Until when each turn costs the UI thread the case's time.
  absl::Time slow_until_ = absl::InfinitePast();
  std::function<bool()> loop_done_;
  absl::Time loop_until_ = absl::InfinitePast();
};

class FloodingPageTest : public PageFloodTest,
                         public ::testing::WithParamInterface<FloodCase> {};

// A page that floods the bridge holds nothing up. A wait on the UI thread
// ends at its bound, though the page's calls keep the UI queue from ever
// being empty. The close, however it comes, ends within 45 s of asking:
// the calls the page queued when it began are not answered, those it makes
// after are dropped, and a close the browser does not confirm (it answers
// behind the page's calls) ends on our side. The page's requests are not
// each a log line, and its browser goes with the engine.
TEST_P(FloodingPageTest, WaitsAndTheCloseEndInTimeAndFewLinesAreLogged) {
  const FloodCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  ErrorLines errors;
  handler_->desktop_request_handler().RegisterHandler(
      client::DesktopRequest::kLoginRequest,
      [this, ui_per_turn = c.ui_per_turn](const client::DesktopRequest&) {
        ++turns_;
        if (absl::Now() < slow_until_) absl::SleepFor(ui_per_turn);
        CheckLoop();
      });
  std::string marker;
  ASSERT_NO_FATAL_FAILURE(ScriptText(Login(), &marker));

  https_testing::Answer page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = FloodPage(marker);
  server_->Enqueue(page);
  const std::string url = "https://vexlor.example/flood?hl=en";
  if (c.ui_per_turn > absl::ZeroDuration()) {
    slow_until_ = absl::InfiniteFuture();
  }
  HostedView hosted;
  if (c.way == CloseWay::kThroughItsHost) {
    hosted.browser = Open(url);
  } else {
    CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
        handler_, url, CefBrowserSettings(), nullptr, nullptr, nullptr);
    CefRefPtr<CefWindowDelegate> delegate =
        c.way == CloseWay::kWithItsWindow
            ? new WindowDelegate(view)
            : new BrowserFirstWindowDelegate(view);
    hosted.window = CefWindow::CreateTopLevelWindow(delegate);
    hosted.browser = view->GetBrowser();
  }
  ASSERT_TRUE(hosted.browser);
  ASSERT_TRUE(RunLoopUntil([&] { return turns_ > 0; }, kWait))
      << "the page's flood never reached the client";
  const absl::Time flood_began = absl::Now();
  // Long enough for the page's calls to pile up ahead of what the client
  // handles, short enough to keep the test short.
  RunLoopUntil([] { return false; }, absl::Seconds(5));
  ASSERT_GT(errors.decode(), 0) << "no request reached the handler";

  // Should the wait not end at its bound, the UI thread turns fast 60 s on,
  // the page's backlog drains, and the wait ends all the same, late.
  const absl::Time slow_until = slow_until_;
  slow_until_ = std::min(slow_until, absl::Now() + absl::Seconds(60));
  const absl::Time wait_began = absl::Now();
  devtools::RunUiUntil([] { return false; }, absl::Seconds(1));
  const absl::Duration waited = absl::Now() - wait_began;
  RecordProperty("waited", absl::FormatDuration(waited));
  // One turn of the page's calls may run past the bound, and busy cores
  // stretch it; a wait that lasted until the UI thread turned fast took a
  // minute at least.
  EXPECT_LT(waited, absl::Seconds(1) + c.ui_per_turn + absl::Seconds(30))
      << "a 1-s wait on the UI thread lasted until the page's calls stopped "
         "coming faster than the UI thread handles them";
  // In time: the UI thread stays as slow for the close.
  if (absl::Now() < slow_until_) slow_until_ = slow_until;
  const int turns_before = turns_;

  const absl::Time asked = absl::Now();
  if (c.way == CloseWay::kThroughItsHost) {
    EXPECT_FALSE(hosted.browser->GetHost()->TryCloseBrowser());
  } else {
    hosted.window->Close();
  }
  constexpr absl::Duration kCloseBound = absl::Seconds(45);
  const bool closed =
      RunLoopUntil([&] { return !hosted.browser->IsValid(); }, kCloseBound);
  const absl::Duration took = absl::Now() - asked;
  slow_until_ = absl::InfinitePast();
  const std::string measured =
      absl::StrCat("the close took ", absl::FormatDuration(took), "; ",
                   turns_before, " turns of the flood were handled before it ",
                   "was asked, ", turns_ - turns_before, " after");
  RecordProperty("close", measured);
  EXPECT_TRUE(closed) << measured;
  EXPECT_LT(took, kCloseBound) << measured;

  // Thousands of requests a second came in: the log holds a few error
  // lines, a couple a second at most (the error and its reason).
  const std::int64_t bound =
      2 * (1 + absl::ToInt64Seconds(absl::Now() - flood_began));
  EXPECT_LE(errors.decode(), bound);
  EXPECT_LE(errors.all(), bound);
  CefShutdown();
  initialized_ = false;
  EXPECT_TRUE(GroupGone(browser_pid_)) << "browser left behind";
}

INSTANTIATE_TEST_SUITE_P(
    CloseWays, FloodingPageTest,
    ::testing::Values(FloodCase{"ThroughItsHost", CloseWay::kThroughItsHost,
                                absl::ZeroDuration()},
                      FloodCase{"WithItsWindow", CloseWay::kWithItsWindow,
                                absl::ZeroDuration()},
                      FloodCase{"BrowserBeforeWindow",
                                CloseWay::kBrowserBeforeWindow,
                                absl::ZeroDuration()},
                      FloodCase{"BrowserBeforeWindowOnASlowUi",
                                CloseWay::kBrowserBeforeWindow,
                                absl::Milliseconds(1000)}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes the process logs, from any thread, and the lines of handled
// requests.
class LogBytes : public klog::LogSink {
 public:
  LogBytes() { klog::AddLogSink(this); }
  ~LogBytes() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    // The prefix each line gets in the file, and its newline.
    bytes_.fetch_add(static_cast<std::int64_t>(entry.text.size()) + 40);
    if (entry.text.starts_with("Desktop request: ")) {
      requests_.fetch_add(1);
    }
  }
  std::int64_t bytes() const { return bytes_.load(); }
  int requests() const { return requests_.load(); }

 private:
  std::atomic<std::int64_t> bytes_{0};
  std::atomic<int> requests_{0};
};

// Whether the process logged a line holding a text, from any thread.
class LogLines : public klog::LogSink {
 public:
  LogLines() { klog::AddLogSink(this); }
  ~LogLines() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(entry.text);
  }
  bool Has(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const auto& line) {
      return absl::StrContains(line, text);
    });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The browser writes a lone UTF-16 surrogate of a page's text as an escape
// no JSON reader takes: the page's events, its request and the answers
// about it still arrive, with U+FFFD for it.
TEST_F(SimpleHandlerRealEngineTest, PageTextWithALoneSurrogateIsStillRead) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  LogLines log;
  CefRefPtr<CefBrowser> browser =
      Open("https://vexlor.example/app?hl=en&lone=1");
  ASSERT_TRUE(browser);
  // The request, no request of the client's, fails back into the page.
  ASSERT_TRUE(WaitForResults(browser, "fail:")) << Results(browser);
  EXPECT_EQ(Results(browser), "[\"fail:-1:The query has been canceled\"]");
  EXPECT_EQ(devtools::EvaluateInPage(browser, "document.title"),
            "\"\xEF\xBF\xBD"
            "title\"");
  EXPECT_FALSE(log.Has("Dropped a malformed message"));
}

// What a hostile page sends on each of its turns, from its load on, for
// 20 s at most; each turn ends with `marker` (a request that decodes and
// is handled), so the turns the client handled show.
struct HostilePage {
  const char* name;
  const char* turn;  // Script; `marker` holds the marker's text.
  friend void PrintTo(const HostilePage& p, std::ostream* os) { *os << p.name; }
};

std::string HostilePageHtml(const HostilePage& page, const std::string& marker,
                            const std::string& unhandled) {
  return absl::StrCat(R"HTML(<!doctype html>
<html><head><title>hostile</title></head><body><script>
const marker = ')HTML",
                      marker, R"HTML(';
const unhandled = ')HTML",
                      unhandled, R"HTML(';
const big = ' '.repeat(8 << 20);
const stopAt = Date.now() + 20000;
const send = text => v1Query({request: text, onSuccess() {}, onFailure() {}});
(function flood() {
  )HTML",
                      page.turn, R"HTML(
  send(marker);
  if (Date.now() < stopAt) setTimeout(flood, 0);
})();
</script></body></html>)HTML");
}

class HostilePageTest : public PageFloodTest,
                        public ::testing::WithParamInterface<HostilePage> {};

// Whatever a page sends, and however large, the close of its window waits
// behind one of its messages at most, and its messages cost the log a
// bounded number of bytes: its text is cut in each line, each kind of line
// is paced, and handled requests keep their lines at an ordinary pace only.
TEST_P(HostilePageTest, TheCloseEndsInTimeAndTheLogStaysSmall) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  LogBytes log;
  handler_->desktop_request_handler().RegisterHandler(
      client::DesktopRequest::kLoginRequest,
      [this](const client::DesktopRequest&) {
        ++turns_;
        CheckLoop();
      });
  std::string marker;
  ASSERT_NO_FATAL_FAILURE(ScriptText(Login(), &marker));
  std::string unhandled;
  client::DesktopRequest tos;
  tos.mutable_accept_tos_request();
  ASSERT_NO_FATAL_FAILURE(ScriptText(tos, &unhandled));

  https_testing::Answer page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = HostilePageHtml(GetParam(), marker, unhandled);
  server_->Enqueue(page);
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      handler_, "https://vexlor.example/hostile?hl=en", CefBrowserSettings(),
      nullptr, nullptr, nullptr);
  HostedView hosted;
  hosted.window =
      CefWindow::CreateTopLevelWindow(new BrowserFirstWindowDelegate(view));
  hosted.browser = view->GetBrowser();
  ASSERT_TRUE(hosted.browser);
  ASSERT_TRUE(RunLoopUntil([&] { return turns_ > 0; }, kWait))
      << "the page's messages never reached the client";
  const absl::Time flood_began = absl::Now();
  RunLoopUntil([] { return false; }, absl::Seconds(8));

  const absl::Time asked = absl::Now();
  hosted.window->Close();
  // As for a page that floods with small messages: a close that waits
  // for a whole turn of large ones takes minutes.
  constexpr absl::Duration kCloseBound = absl::Seconds(45);
  const bool closed =
      RunLoopUntil([&] { return !hosted.browser->IsValid(); }, kWait);
  const absl::Duration took = absl::Now() - asked;
  const absl::Duration flooded = absl::Now() - flood_began;
  const std::string measured = absl::StrCat(
      "the close took ", absl::FormatDuration(took), "; ", turns_,
      " turns of the page were handled; ", log.bytes(), " bytes and ",
      log.requests(), " request lines were logged in ",
      absl::FormatDuration(flooded));
  RecordProperty("close", measured);
  EXPECT_TRUE(closed) << measured;
  EXPECT_LT(took, kCloseBound) << measured;
  // A few lines of each kind per 10 s, a few hundred bytes each, and the
  // handled requests' lines at an ordinary pace.
  const std::int64_t windows = 1 + absl::ToInt64Seconds(flooded) / 10;
  EXPECT_LE(log.requests(), 101 * windows) << measured;
  EXPECT_LT(log.bytes(), 64 * 1024 * windows) << measured;
  CefShutdown();
  initialized_ = false;
  EXPECT_TRUE(GroupGone(browser_pid_)) << "browser left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HostilePageTest,
    ::testing::Values(
        // 8 MB that no parser takes.
        HostilePage{"LargeUndecodable", "send('%'.repeat(8 << 20));"},
        // 8 MB that decodes to a request no one handles.
        HostilePage{"LargeUnhandled", "send('[' + big + unhandled.slice(1));"},
        // The bridge's own binding, called with what no router reads.
        HostilePage{"RawBinding",
                    "for (let i = 0; i < 2000; i++) __ksBridgePost('x' + i);"},
        // Handled requests, thousands a turn.
        HostilePage{"HandledFlood",
                    "for (let i = 0; i < 2000; i++) send(marker);"}),
    [](const auto& info) { return std::string(info.param.name); });

// A window whose browser closes first, as the client's main window's does,
// and that tells when that close begins: its first CanClose asks the
// browser to close.
class CloseNotingWindowDelegate : public BrowserFirstWindowDelegate {
 public:
  CloseNotingWindowDelegate(CefRefPtr<CefBrowserView> view,
                            std::function<void()> close_begins)
      : BrowserFirstWindowDelegate(view),
        close_begins_(std::move(close_begins)) {}
  bool CanClose(CefRefPtr<CefWindow> window) override {
    if (close_begins_) std::exchange(close_begins_, nullptr)();
    return BrowserFirstWindowDelegate::CanClose(window);
  }

 private:
  std::function<void()> close_begins_;
};

// A page whose messages wait in the client's backlog: it sends `count`
// requests of about a megabyte each (`marker` padded with blanks, which
// decodes and is handled) at once, counting them in window.sent, once its
// first request, `marker` alone, has been handled.
std::string BacklogPage(const std::string& marker, int count) {
  return absl::StrCat(R"HTML(<!doctype html>
<html><head><title>backlog</title></head><body><script>
const marker = ')HTML",
                      marker, R"HTML(';
const large = '[' + ' '.repeat(1 << 20) + marker.slice(1);
window.sent = 0;
v1Query({request: marker, onSuccess() {
  for (let i = 0; i < )HTML",
                      count, R"HTML(; i++) {
    v1Query({request: large, onSuccess() {}, onFailure() {}});
    window.sent = i + 1;
  }
}, onFailure() {}});
</script></body></html>)HTML");
}

// A page that queued many large requests while the UI thread was busy
// elsewhere: once its window's close begins (the window asks its browser to
// close), none of them is handled any more, so the close takes the same
// time whatever the page sent. Only a request already being handled then
// may end.
TEST_F(PageFloodTest, QueuedRequestsAreDroppedWhenTheCloseBegins) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  constexpr int kLarge = 32;
  int handled = 0;
  int handled_at_close = -1;
  handler_->desktop_request_handler().RegisterHandler(
      client::DesktopRequest::kLoginRequest,
      [&](const client::DesktopRequest&) {
        ++handled;
        CheckLoop();
      });
  std::string marker;
  ASSERT_NO_FATAL_FAILURE(ScriptText(Login(), &marker));
  https_testing::Answer page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = BacklogPage(marker, kLarge);
  server_->Enqueue(page);
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      handler_, "https://vexlor.example/backlog?hl=en", CefBrowserSettings(),
      nullptr, nullptr, nullptr);
  HostedView hosted;
  hosted.window = CefWindow::CreateTopLevelWindow(
      new CloseNotingWindowDelegate(view, [&] { handled_at_close = handled; }));
  hosted.browser = view->GetBrowser();
  ASSERT_TRUE(hosted.browser);
  ASSERT_TRUE(RunLoopUntil([&] { return handled > 0; }, kWait))
      << "the page's first request never reached the client";

  // The UI thread is held until the page has sent everything; what it
  // sent waits in the backlog meanwhile. The page is asked off the UI
  // thread, which would otherwise run the backlog while it waits.
  std::optional<std::string> sent;
  absl::Time asked = absl::InfiniteFuture();
  CefPostTask(TID_UI, [&] {
    std::thread asker([&] {
      const absl::Time give_up = absl::Now() + kWait;
      for (;;) {
        sent = devtools::EvaluateInPage(hosted.browser, "window.sent");
        if (sent == std::to_string(kLarge) || absl::Now() >= give_up) break;
        absl::SleepFor(absl::Milliseconds(20));
      }
    });
    asker.join();
    asked = absl::Now();
    hosted.window->Close();
  });
  const bool closed =
      RunLoopUntil([&] { return !hosted.browser->IsValid(); }, kWait);
  const absl::Duration took = absl::Now() - asked;
  ASSERT_EQ(sent, std::to_string(kLarge)) << "the page did not send them all";
  ASSERT_GE(handled_at_close, 0) << "the browser's close never began";
  const std::string measured =
      absl::StrCat(handled_at_close - 1, " of the ", kLarge,
                   " large requests were handled before the close began, ",
                   handled - handled_at_close, " after; the close took ",
                   absl::FormatDuration(took));
  RecordProperty("backlog", measured);
  EXPECT_TRUE(closed) << measured;
  // As for the pages above, however much this one sent.
  EXPECT_LT(took, absl::Seconds(45)) << measured;
  // Enough waited for their handling to show, had they not been dropped.
  ASSERT_LE(handled_at_close, kLarge / 2) << measured;
  EXPECT_LE(handled - handled_at_close, 1) << measured;
  CefShutdown();
  initialized_ = false;
  EXPECT_TRUE(GroupGone(browser_pid_)) << "browser left behind";
}

// A page that sends hundreds of requests at once, each taking the UI
// thread a few milliseconds: a UI task posted meanwhile waits behind one
// turn of the page's, and a turn ends once it has run 20 ms, far short of
// its 64 events. Counted, not timed: the requests handled between a
// task's posting and its run, several times over.
TEST_F(PageFloodTest, AUiTaskWaitsBehindATurnCutShortByItsTime) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  constexpr int kRequests = 1000;
  constexpr int kTurnEvents = 64;
  constexpr size_t kSamples = 6;
  int handled = 0;
  handler_->desktop_request_handler().RegisterHandler(
      client::DesktopRequest::kLoginRequest,
      [&](const client::DesktopRequest&) {
        ++handled;
        absl::SleepFor(absl::Milliseconds(5));
        CheckLoop();
      });
  std::string marker;
  ASSERT_NO_FATAL_FAILURE(ScriptText(Login(), &marker));
  https_testing::Answer page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = absl::StrCat(R"HTML(<!doctype html>
<html><head><title>many</title></head><body><script>
for (let i = 0; i < )HTML",
                           kRequests, R"HTML(; i++) {
  v1Query({request: ')HTML",
                           marker, R"HTML(', onSuccess() {}, onFailure() {}});
}
</script></body></html>)HTML");
  server_->Enqueue(page);
  CefRefPtr<CefBrowser> browser = Open("https://vexlor.example/many?hl=en");
  ASSERT_TRUE(browser);
  ASSERT_TRUE(RunLoopUntil([&] { return handled >= 8; }, kWait))
      << "the page's requests never reached the client";

  // Each sample is posted by a UI task, between two turns: the page's
  // next turn is queued by then, and the sample waits behind all of it.
  std::vector<int> waited;
  std::function<void()> sample = [&] {
    const int before = handled;
    CefPostTask(TID_UI, [&, before] {
      waited.push_back(handled - before);
      if (waited.size() < kSamples) CefPostTask(TID_UI, [&] { sample(); });
    });
  };
  CefPostTask(TID_UI, [&] { sample(); });
  ASSERT_TRUE(RunLoopUntil([&] { return waited.size() == kSamples; }, kWait));
  RecordProperty("waited", absl::StrJoin(waited, ","));
  ASSERT_LT(handled, kRequests - kTurnEvents)
      << "the page's requests ran out while sampling";
  for (int n : waited) {
    // At least the turn's first event; a whole turn of 64 took 320 ms.
    EXPECT_GE(n, 1) << absl::StrJoin(waited, ",");
    EXPECT_LT(n, kTurnEvents) << absl::StrJoin(waited, ",");
  }
  EXPECT_TRUE(browser->IsValid());
}

// The page a browser is made for may fail to be set up (the browser
// refuses a call that sets it up): the view then has no browser, the
// failure is logged, and the window's close ends everything, as the
// client's message loop needs. The browser made and given up holds
// nothing: under LeakSanitizer, a browser and its frame that kept each
// other would show as a leak at exit.
TEST_F(PageFloodTest, APageThatCannotBeSetUpLeavesNoBrowser) {
  ASSERT_NO_FATAL_FAILURE(StartEngine());
  LogLines log;
  platform_cef::RefuseDevToolsCallsForTesting({"Fetch.enable"});
  CefRefPtr<CefBrowserView> view = CefBrowserView::CreateBrowserView(
      handler_, "https://vexlor.example/app?hl=en", CefBrowserSettings(),
      nullptr, nullptr, nullptr);
  CefRefPtr<CefWindow> window =
      CefWindow::CreateTopLevelWindow(new BrowserFirstWindowDelegate(view));
  EXPECT_FALSE(view->GetBrowser());
  EXPECT_TRUE(log.Has("Cannot set the page up"));
  EXPECT_THAT(platform_cef::engine::AllBrowsers(), IsEmpty());

  window->Close();
  // The loop ends by itself once the window is gone; the bound only turns
  // a hang into a failure.
  auto hung = std::make_shared<bool>(false);
  CefPostDelayedTask(
      TID_UI,
      [hung] {
        *hung = true;
        CefQuitMessageLoop();
      },
      absl::ToInt64Milliseconds(kWait));
  CefRunMessageLoop();
  EXPECT_FALSE(*hung) << "the message loop ran on after the window's close";
  EXPECT_THAT(platform_cef::views::TopLevelWindows(), IsEmpty());
  EXPECT_THAT(platform_cef::engine::AllBrowsers(), IsEmpty());
}

}  // namespace
}  // namespace kestrune::desktop
