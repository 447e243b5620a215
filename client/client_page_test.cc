// The client program on the real browser (KS_CEF_ENGINE=devtools) showing a
// front-end page that misbehaves: Orrendel_page_test_client (the client's
// entry plus the browser's test hook) gets its front-end from a local HTTPS
// server, under the development service. Whatever the page sends, and however
// large, a termination request then ends the client through its usual
// shutdown in bounded time, the log stays small, and every count of lines
// held back reaches the log file, not only the standard error. Skipped
// without the browser.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "apps/jspb/jspb_format.h"
#include "client/testing/client_program_test.h"
#include "client/v1/proto/desktop.pb.h"
#include "gtest/gtest.h"
#include "testing/https_server/https_server.h"
#include "testing/test_waits.h"

namespace {

using ::kestrune::process_testing::ClientProgramTest;
using ::kestrune::process_testing::ProgramDir;
using ::kestrune::process_testing::ReadFile;
using ::orrendel::kestrune::testing::kHangTimeout;
using Request = ::orrendel::kestrune::client::v1::DesktopRequest;

constexpr char kBrowserProgram[] = "/usr/bin/chromium";

std::string Jspb(const Request& request) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(request);
  return text.ok() ? *text : "";
}

// A token some pages send; no byte of it may reach the log. Its first 6
// bytes are enough to tell.
constexpr char kToken[] = "CANARY-page-5e1f0c";
constexpr char kTokenStart[] = "CANARY";

// What a page sends on each of its turns, for as long as it is open.
struct PageCase {
  const char* name;
  // Script; `handled`, `unhandled`, `devtools` and `licences` hold
  // requests, `secrets` texts that hold `kToken` in the shapes a parse
  // drops or cannot read.
  const char* turn;
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

// Texts of install requests holding kToken that the client cannot take as
// they stand: a later case in the array or in the sparse object, the case
// given twice, the token across the 256-byte cut, text that does not decode.
std::string SecretShapes() {
  const auto install = [](int pad) {
    return absl::StrCat("[\"", std::string(pad, 'p'), "\",null,\"", kToken,
                        "\"]");
  };
  const auto then_tos = [](const std::string& request) {
    return absl::StrCat("[", request, ",null,null,null,null,null,[]]");
  };
  const std::string shapes[] = {
      then_tos(install(1)),
      absl::StrCat("[", install(1), ",{\"7\":[]}]"),
      absl::StrCat("[", install(1), ",{\"1\":[\"q\",null,\"", kToken, "\"]}]"),
      then_tos(install(238)),
      absl::StrCat("[", install(1)),
      absl::StrCat("[[\"p\",\"", kToken, "\"]]"),
  };
  std::string list;
  for (const std::string& shape : shapes) {
    absl::StrAppend(&list, list.empty() ? "" : ",", "'", shape, "'");
  }
  return absl::StrCat("[", list, "]");
}

std::string PageHtml(const PageCase& page) {
  Request handled;
  handled.mutable_user_interaction_request();
  Request unhandled;
  unhandled.mutable_accept_tos_request();
  Request devtools;
  devtools.mutable_show_dev_tools_request();
  Request licences;
  licences.mutable_show_built_in_page_request()->set_built_in_page(
      ::orrendel::kestrune::client::v1::LICENSES_PAGE);
  return absl::StrCat(R"HTML(<!doctype html>
<html><head><title>front-end</title></head><body><script>
const handled = ')HTML",
                      Jspb(handled), R"HTML(';
const unhandled = ')HTML",
                      Jspb(unhandled), R"HTML(';
const devtools = ')HTML",
                      Jspb(devtools), R"HTML(';
const licences = ')HTML",
                      Jspb(licences), R"HTML(';
const secrets = )HTML",
                      SecretShapes(), R"HTML(;
const big = ' '.repeat(8 << 20);
const mb = 'a'.repeat(1 << 20);
const send = text => v1Query({request: text, onSuccess() {}, onFailure() {}});
(function flood() {
  )HTML",
                      page.turn, R"HTML(
  setTimeout(flood, 0);
})();
</script></body></html>)HTML");
}

// The count lines in `text` (the output of the service and its client):
// "W1213 16:31:00.654764 file.cc:648] <text> (N more since the last
// report)", as <text> and the rest.
std::vector<std::string> CountLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!absl::StrContains(line, "more since the last report")) continue;
    const size_t text_start = line.find("] ");
    if (text_start != std::string::npos) {
      lines.push_back(line.substr(text_start + 2));
    }
  }
  return lines;
}

class ClientPageTest : public ClientProgramTest,
                       public ::testing::WithParamInterface<PageCase> {
 protected:
  ClientPageTest()
      : ClientProgramTest("client_page", /*wait_timeout=*/kHangTimeout,
                          /*await_timeout=*/kHangTimeout) {}

  void SetUp() override {
    if (access(kBrowserProgram, X_OK) != 0) {
      GTEST_SKIP() << "No browser at " << kBrowserProgram;
    }
    ASSERT_NO_FATAL_FAILURE(ClientProgramTest::SetUp());
    auto server = https_testing::HttpsServer::Start();
    ASSERT_TRUE(server.ok()) << server.status();
    server_ = *std::move(server);
  }

  std::vector<std::string> ExtraEnvironment() const override {
    return {"KS_CEF_ENGINE=devtools",
            absl::StrCat("KS_PAGE_TEST_PORT=", server_->port())};
  }

  std::unique_ptr<https_testing::HttpsServer> server_;
};

TEST_P(ClientPageTest, SigtermEndsTheClientSoonWithASmallLog) {
  https_testing::Answer page;
  page.headers = {{"Content-Type", "text/html"}};
  page.body = PageHtml(GetParam());
  server_->SetDefaultAnswer(page);
  std::ofstream(Path("script"))
      << "datagram { client_navigate_request { home_page {} } }\n";
  const pid_t service = Start(
      Service(),
      {"--client=" + ProgramDir() + "/Orrendel_page_test_client",
       "--script=" + Path("script"), "--hold_seconds=forever",
       // Far above the bound asserted: a slow end shows as such, not as
       // the service's kill.
       "--stop_timeout_seconds=200", "--log_file=" + Path("service.log"), "--",
       "--log=" + Path("client.log"), "--config_dir=" + Path("cfg")},
      "out");
  ASSERT_GT(service, 0);
  // The page's first messages have reached the client.
  const absl::Time give_up = absl::Now() + kHangTimeout;
  bool reached = false;
  while (!reached && absl::Now() < give_up) {
    const std::string log = ReadFile(Path("client.log"));
    for (const char* text :
         {"Desktop request:", "Unhandled client request type",
          "cannot be decoded", "malformed bridge message"}) {
      reached = reached || absl::StrContains(log, text);
    }
    if (!reached) absl::SleepFor(absl::Milliseconds(50));
  }
  ASSERT_TRUE(reached) << ReadFile(Path("client.log")) << ReadFile(Path("out"));
  // Long enough for more lines than a report interval lets through;
  // KS_PAGE_TEST_FLOOD_SECONDS sets another length for a run by hand.
  int flood_seconds = 12;
  if (const char* text = getenv("KS_PAGE_TEST_FLOOD_SECONDS")) {
    ASSERT_TRUE(absl::SimpleAtoi(text, &flood_seconds) && flood_seconds > 0)
        << text;
  }
  absl::SleepFor(absl::Seconds(flood_seconds));
  // And on until a line was held back and counted: a busy machine may
  // bring fewer of the page's messages in one report interval than it lets
  // through. The count shows once a later line is logged, with it.
  const absl::Time flood_length_ended = absl::Now();
  const absl::Time held_back_by = flood_length_ended + kHangTimeout;
  while (CountLines(ReadFile(Path("out"))).empty() &&
         absl::Now() < held_back_by) {
    absl::SleepFor(absl::Milliseconds(200));
  }
  const absl::Duration flooded_on = absl::Now() - flood_length_ended;

  const absl::Time asked = absl::Now();
  ASSERT_EQ(kill(service, SIGTERM), 0);
  const std::optional<int> code = Wait(service, kHangTimeout);
  const absl::Duration took = absl::Now() - asked;
  const std::string log = ReadFile(Path("client.log"));
  const std::string out = ReadFile(Path("out"));
  ASSERT_TRUE(code.has_value()) << out;
  EXPECT_EQ(code, 0) << out;
  EXPECT_TRUE(absl::StrContains(ReadFile(Path("service.log")),
                                "the client's exit code is 0"));
  // A release build ends well within 30 s; sanitizers on busy cores take
  // several times as long (105 s with 8-MB messages on cores taken five
  // times over). Only a hang, which the service ends, takes longer.
  EXPECT_LT(took, absl::Seconds(150))
      << out.substr(out.size() - std::min<size_t>(out.size(), 20000));
  // The recorder's last line comes after the log file closed.
  EXPECT_TRUE(absl::StrContains(out, "log events not uploaded")) << out;
  RecordProperty(
      "measured",
      absl::StrCat("SIGTERM to exit ", absl::FormatDuration(took), "; ",
                   log.size(), " bytes of log file, ", out.size(),
                   " bytes of output with the service's; flooded ",
                   absl::FormatDuration(flooded_on),
                   " past its length until a line was held back"));
  // The whole log of a run with no page is tens of kilobytes.
  EXPECT_LT(log.size(), 1u << 20) << "log file of " << log.size() << " bytes";
  // What the client wrote to its standard error; the service logs each of
  // its requests (a page's user interactions among them) on its own.
  std::string client_out;
  {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (!absl::StrContains(line, "dev_service.cc:"))
        client_out += line + "\n";
    }
  }
  EXPECT_LT(client_out.size(), 1u << 20)
      << "output of " << client_out.size() << " bytes, ending "
      << client_out.substr(client_out.size() -
                           std::min<size_t>(client_out.size(), 5000));
  // No line is longer than a few quotes of 256 bytes, and no byte of a
  // token reaches either output.
  size_t longest = 0;
  const std::string* const texts[] = {&log, &client_out};
  for (const std::string* text : texts) {
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      EXPECT_LT(line.size(), 2048u) << line.substr(0, 2048);
      longest = std::max(longest, line.size());
    }
    EXPECT_FALSE(absl::StrContains(*text, kTokenStart));
  }
  RecordProperty("client_output_and_longest_line",
                 absl::StrCat(client_out.size(),
                              " bytes of the client's "
                              "output; longest line ",
                              longest, " bytes"));
  // Lines held back are counted, and the counts are in the file too.
  const std::vector<std::string> counts = CountLines(out);
  EXPECT_FALSE(counts.empty()) << "no line was held back";
  for (const std::string& line : counts) {
    EXPECT_TRUE(absl::StrContains(log, line)) << "not in the file: " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ClientPageTest,
    ::testing::Values(
        // Each large message comes with a small one of its kind, so two
        // lines of the kind meet in one report interval however slowly
        // the large ones are read.
        PageCase{"LargeUndecodable", "send('%'.repeat(8 << 20)); send('%');"},
        PageCase{"LargeUnhandled",
                 "send('[' + big + unhandled.slice(1)); send(unhandled);"},
        PageCase{"RawBinding",
                 "for (let i = 0; i < 2000; i++) __ksBridgePost('x' + i);"},
        PageCase{"HandledFlood",
                 "for (let i = 0; i < 2000; i++) send(handled);"},
        PageCase{"DevToolsFlood",
                 "for (let i = 0; i < 2000; i++) send(devtools);"},
        PageCase{"LongPopupUrls",
                 "send(handled); for (let i = 0; i < 5; i++) {"
                 " window.open('ftp://other.example/' + mb + i);"
                 " window.open('data:text/html,' + mb + i); }"},
        PageCase{"LongOutsideIframes",
                 "send(handled); document.body.replaceChildren();"
                 " for (let i = 0; i < 5; i++) {"
                 " const f = document.createElement('iframe');"
                 " f.name = mb; f.src = 'https://other.example/' + mb + i;"
                 " document.body.appendChild(f); }"},
        // The browser takes seconds over each load of so long a URL: the
        // page also sends what is held back while it waits.
        PageCase{"LongMainFrameUrl",
                 "for (let i = 0; i < 100; i++) send(unhandled);"
                 " if (!window.left) { window.left = true; send(handled);"
                 " location.href = '/' + 'a'.repeat((2 << 20) - 200); }"},
        PageCase{"LicencesFlood",
                 "for (let i = 0; i < 100; i++) send(licences);"},
        PageCase{"SecretShapes",
                 "for (let i = 0; i < 50; i++) secrets.forEach(send);"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
