// The client program on the real browser (KS_CEF_ENGINE=devtools) showing a
// front-end page that misbehaves: Orrendel_page_test_client (the client's
// entry plus the browser's test hook) gets its front-end from a local HTTPS
// server, under the development service, which hands it the credentials it
// sends to the front-end (an access token, a server trigger token and a
// consistency token), all of which the page also knows, as it may know the
// client-context header that carries the last. Whatever the page sends, and
// however large, a termination request then ends the client through its
// usual shutdown in bounded time; the log file and the client's standard
// error stay small, each of their lines is one line of the log as it writes
// them (its own prefix, no control byte, no character that ends a line by
// Unicode's rules, no token, no client-context header), and every count of
// lines held back reaches the log file, not only the standard error.
// Skipped without the browser.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/escaping.h"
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
constexpr char kClientContextHeader[] = "Kestrune-Client-Context";

std::string Jspb(const Request& request) {
  absl::StatusOr<std::string> text =
      apps::jspb::DefaultJspbFormat().Serialize(request);
  return text.ok() ? *text : "";
}

// The credentials the service hands the client: the access token, and the
// server trigger token and the consistency token of the local state, which
// the client sends to the front-end in headers. The page has them too (as
// `token`, `server` and `consistency`) and sends them in many shapes. None
// may reach the log whole, nor a piece of its start of 8 bytes or more (the
// log's rule: a shorter piece tells too little to be worth a mark), so no
// line may hold one's first 8 bytes; the 7 before them are the same in all.
constexpr char kToken[] = "CANARY-page-5e1f0c";
constexpr char kServerToken[] = "CANARY-srvr-3c8d1f";
constexpr char kConsistencyToken[] = "CANARY-cons-9e4a6b";
constexpr std::string_view kTokenStarts[] = {"CANARY-p", "CANARY-s",
                                             "CANARY-c"};

std::string Repeated(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// PC ids that hold the access token many times, about 1.7 KB each: lines
// that quote one are masked down to far less than the bound of a line,
// though their first 1,600 bytes end inside a copy. Each starts with one
// more byte, so that place falls at every byte of a copy in some line.
std::vector<std::string> LongPcIds() {
  std::vector<std::string> pc_ids;
  for (int i = 0; i < 18; ++i) {
    pc_ids.push_back(absl::StrCat(std::string(i, 'x'), Repeated(kToken, 95),
                                  std::string(100, 'y')));
  }
  return pc_ids;
}

// PC ids whose lines fit the bound once the token's copies are masked,
// though their raw text does not, so they are written whole, their ends
// included: after the copies, the token's first 12 bytes then text that
// reads as the mark of a cut, placed so that the first 1,600 bytes of the
// "Received PC ID" line and the token's length end inside that mark...
constexpr char kPcIdLine[] = "ClientContext: Received PC ID: ";
std::vector<std::string> PcIdWithACutMarkAfterATokenStart() {
  const std::string head = absl::StrCat("xx", Repeated(kToken, 60));
  const size_t cut_at = 1600 + std::string_view(kToken).size() - 1;
  const size_t pad =
      cut_at - std::string_view(kPcIdLine).size() - head.size() - 12;
  return {absl::StrCat(head, std::string(pad, 'p'), std::string(kToken, 12),
                       "\u2026(700 bytes)", std::string(200, 'z'))};
}

// ... 1,200 bytes of CJK text, which an escape of each byte would make
// four times as long...
std::vector<std::string> PcIdWithCjkAfterTheToken() {
  return {absl::StrCat("xx", Repeated(kToken, 20), Repeated("\u4e2d", 400))};
}

// ... and copies that, unmasked, pass the bound.
std::vector<std::string> PcIdWithTheTokenPastTheBound() {
  return {absl::StrCat("xx", Repeated(kToken, 95), std::string(100, 'y'))};
}

// Datagrams of local states, one for each PC id.
std::string PcIdScript(const std::vector<std::string>& pc_ids) {
  std::string script;
  for (const std::string& pc_id : pc_ids) {
    absl::StrAppend(&script,
                    "datagram { sync_local_state_request { local_state {"
                    " device_id_info { pc_id: \"",
                    pc_id, "\" } } } }\n");
  }
  return script;
}

// Lines a page would forge by naming a frame after a newline and a prefix of
// the log's own, in the standard error's form and the log file's.
constexpr char kForgedStderrLine[] =
    "I1213 16:31:00.654764 forged.cc:1] forged";
constexpr char kForgedFileLine[] =
    "[1213/163100.654764:ERROR:client/main.cc(1)] forged";

// What a page does once as it opens (`setup`) and then on each of its turns,
// for as long as it is open.
struct PageCase {
  const char* name;
  // Script; `handled`, `unhandled`, `devtools`, `licences` and `install`
  // hold requests (`install` names the token as its package), `secrets`
  // texts that hold the token in the shapes a parse drops or cannot read,
  // `controls` frame names of control bytes. `reloading(name, url)` adds a
  // frame that loads `url(n)` again and again, n counting its loads.
  const char* turn;
  const char* setup = "";
  // A page that sends nothing: the client logs only what the service sends,
  // and no line need be held back.
  bool quiet = false;
  // The PC ids of the local states the service sends after the tokens.
  std::vector<std::string> (*pc_ids)() = nullptr;
  // When not 0, the lines that quote the last PC id (the client context's
  // and the local state's as it goes to the page) show this many bytes at
  // its end as they are: not cut, nothing escaped.
  size_t whole_pc_id_end = 0;
  // The page quotes the client-context header its server received, which
  // the server must see it do.
  bool quotes_header = false;
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

// Frame names: each control byte a line could carry, alone or as terminals
// read it (colours, a window title), and newlines that start lines of the
// log's own forms.
std::string ControlNames() {
  return absl::StrCat(
      R"JS(['\n', '\r', '\0', '\x07', '\x08', '\x7f', 'a\tb',
  '\x1b[31mred\x1b[0m', '\x1b]0;forged title\x07', '\n)JS",
      kForgedStderrLine, R"JS(', '\n)JS", kForgedFileLine, R"JS('])JS");
}

// Frame names that end a line where Unicode's rules are read (NEL, the line
// and paragraph separators, the C1 controls, the 8-bit CSI), starts of the
// log's own lines after them, and bidirectional controls.
std::string UnicodeBreakNames() {
  return absl::StrCat(
      R"JS(['\u0085', '\u2028', '\u2029', '\u0080', '\u009f',
  '\u009b31mred\u009b0m', '\u202eright to left\u202c', '\u2066isolate\u2069',
  '\u0085)JS",
      kForgedStderrLine, R"JS(', '\u2028)JS", kForgedFileLine, R"JS('])JS");
}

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

// The document a frame of the page loads: nothing of its own.
constexpr char kFrameHtml[] = "<!doctype html><title>frame</title>";

std::string PageHtml(const PageCase& page) {
  Request install;
  install.mutable_install_game_request()->set_package_name(kToken);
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
const token = ')HTML",
                      kToken, R"HTML(';
const server = ')HTML",
                      kServerToken, R"HTML(';
const consistency = ')HTML",
                      kConsistencyToken, R"HTML(';
const install = ')HTML",
                      Jspb(install), R"HTML(';
const controls = )HTML",
                      ControlNames(), R"HTML(;
const breaks = )HTML",
                      UnicodeBreakNames(), R"HTML(;
const big = ' '.repeat(8 << 20);
const mb = 'a'.repeat(1 << 20);
const send = text => v1Query({request: text, onSuccess() {}, onFailure() {}});
// A frame's name is known once it has loaded: each load after the first
// navigates under it.
const reloading = (name, url) => {
  const f = document.createElement('iframe');
  let n = 0;
  f.name = name;
  f.onload = () => setTimeout(() => { f.src = url(++n); }, 0);
  f.src = url(n);
  document.body.appendChild(f);
};
)HTML",
                      page.setup, R"HTML(
(function flood() {
  )HTML",
                      page.turn, R"HTML(
  setTimeout(flood, 0);
})();
</script></body></html>)HTML");
}

// The count lines in `text` (the client's standard error):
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

size_t CountOf(std::string_view text, std::string_view needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The lines of `text` that contain `needle`, in order.
std::vector<std::string> LinesWith(const std::string& text,
                                   absl::string_view needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (absl::StrContains(line, needle)) lines.push_back(line);
  }
  return lines;
}

// True when `line` ends as the log ends a text it cut: "…(N bytes)".
bool EndsWithCutMark(std::string_view line) {
  constexpr std::string_view kStart = "\u2026(";
  constexpr std::string_view kEnd = " bytes)";
  const size_t at = line.rfind(kStart);
  if (at == line.npos || !line.ends_with(kEnd)) return false;
  const std::string_view count = line.substr(
      at + kStart.size(), line.size() - at - kStart.size() - kEnd.size());
  return !count.empty() && std::all_of(count.begin(), count.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// Reads a line's start against the pieces of a prefix of the log.
class PrefixReader {
 public:
  explicit PrefixReader(std::string_view line) : rest_(line) {}

  bool Digits(int count) {
    for (int i = 0; i < count; ++i) {
      if (i >= static_cast<int>(rest_.size()) ||
          !std::isdigit(static_cast<unsigned char>(rest_[i]))) {
        return false;
      }
    }
    rest_.remove_prefix(count);
    return true;
  }
  bool SomeDigits() {
    if (!Digits(1)) return false;
    while (Digits(1)) {
    }
    return true;
  }
  bool Text(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  bool OneOf(std::string_view letters) {
    if (rest_.empty() || letters.find(rest_[0]) == std::string_view::npos) {
      return false;
    }
    rest_.remove_prefix(1);
    return true;
  }
  // A file name or path: at least one byte, none of `ends` or a space.
  bool Name(std::string_view ends) {
    size_t length = 0;
    while (length < rest_.size() && rest_[length] != ' ' &&
           ends.find(rest_[length]) == std::string_view::npos) {
      ++length;
    }
    rest_.remove_prefix(length);
    return length > 0;
  }

 private:
  std::string_view rest_;
};

// "I1213 16:31:00.654764 file.cc:12] ", as the log writes to standard error.
bool HasStderrPrefix(std::string_view line) {
  PrefixReader r(line);
  return r.OneOf("IWEF") && r.Digits(4) && r.Text(" ") && r.Digits(2) &&
         r.Text(":") && r.Digits(2) && r.Text(":") && r.Digits(2) &&
         r.Text(".") && r.Digits(6) && r.Text(" ") && r.Name(":]") &&
         r.Text(":") && r.SomeDigits() && r.Text("] ");
}

// "[1213/163100.654764:INFO:path/file.cc(12)] ", as the log file has it.
bool HasFilePrefix(std::string_view line) {
  PrefixReader r(line);
  if (!(r.Text("[") && r.Digits(4) && r.Text("/") && r.Digits(6) &&
        r.Text(".") && r.Digits(6) && r.Text(":"))) {
    return false;
  }
  const bool severity = r.Text("INFO:") || r.Text("WARNING:") ||
                        r.Text("ERROR:") || r.Text("FATAL:") ||
                        (r.Text("VERBOSE") && r.SomeDigits() && r.Text(":"));
  return severity && r.Name("()]") && r.Text("(") && r.SomeDigits() &&
         r.Text(")] ");
}

// The lines of `text` that fail a check, for one failure that counts them
// and shows the first.
struct Offenders {
  size_t count = 0;
  std::string first;

  void Add(std::string_view line) {
    if (count++ == 0) first = absl::CEscape(std::string(line.substr(0, 300)));
  }
  friend std::ostream& operator<<(std::ostream& os, const Offenders& o) {
    return os << o.count << " lines, the first: " << o.first;
  }
};

// What a log (the file's or the standard error's) must be, line by line.
struct LineFaults {
  Offenders long_lines;
  Offenders without_prefix;
  Offenders forged;
  Offenders control_bytes;
  // Characters past ASCII that end a line for a reader that splits lines as
  // Unicode does (Python's str.splitlines(), editors): the C1 controls and
  // U+2028, U+2029. With the control bytes, what such a reader splits at.
  Offenders unicode_breaks;
  // Lines with a piece of a credential: what stands around it.
  Offenders credentials;
  // Lines that hold a client-context header the client sent.
  Offenders headers;
  size_t longest = 0;
};

bool HasUnicodeLineBreak(std::string_view line) {
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const auto byte = [&](size_t k) {
      return static_cast<unsigned char>(line[i + k]);
    };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return true;
    if (byte(0) == 0xE2 && i + 2 < line.size() && byte(1) == 0x80 &&
        (byte(2) == 0xA8 || byte(2) == 0xA9)) {
      return true;
    }
  }
  return false;
}

LineFaults CheckLines(const std::string& text,
                      bool (*has_prefix)(std::string_view),
                      const std::vector<std::string>& headers) {
  LineFaults faults;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    faults.longest = std::max(faults.longest, line.size());
    if (line.size() >= 2048) faults.long_lines.Add(line);
    if (!has_prefix(line)) faults.without_prefix.Add(line);
    if (line.starts_with(kForgedStderrLine) ||
        line.starts_with(kForgedFileLine)) {
      faults.forged.Add(line);
    }
    if (std::any_of(line.begin(), line.end(), [](char c) {
          const auto byte = static_cast<unsigned char>(c);
          return (byte < 0x20 && byte != '\t') || byte == 0x7f;
        })) {
      faults.control_bytes.Add(line);
    }
    if (HasUnicodeLineBreak(line)) faults.unicode_breaks.Add(line);
    for (const std::string_view start : kTokenStarts) {
      if (const size_t at = line.find(start); at != line.npos) {
        faults.credentials.Add(line.substr(at - std::min<size_t>(at, 150)));
        break;
      }
    }
    if (std::any_of(headers.begin(), headers.end(), [&](const std::string& h) {
          return line.find(h) != line.npos;
        })) {
      faults.headers.Add(line);
    }
  }
  return faults;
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
  https_testing::Answer frame;
  frame.headers = {{"Content-Type", "text/html"}};
  frame.body = kFrameHtml;
  server_->SetAnswerForPath("/frame", frame);
  // The page again, as an authorization failure.
  https_testing::Answer denied = page;
  denied.status = 401;
  denied.reason = "Unauthorized";
  server_->SetAnswerForPath("/denied", denied);
  https_testing::Answer failing;
  failing.fault = https_testing::Answer::Fault::kResetBeforeAnswer;
  server_->SetAnswerForPath("/failing", failing);
  // What the client sent, for pages that quote it.
  https_testing::Answer header;
  header.headers = {{"Content-Type", "text/plain"}};
  header.body_from_header = kClientContextHeader;
  server_->SetAnswerForPath("/header", header);
  std::ofstream(Path("script"))
      << "datagram { sync_local_state_request { local_state {"
      << " selvane_device_info { kestrune_consistency_token: \""
      << kConsistencyToken << "\" }"
      << " local_experiment_info { server_trigger_token: \"" << kServerToken
      << "\" } } } }\n"
      << "datagram { user_state_update { access_token: \"" << kToken
      << "\" } }\n"
      << (GetParam().pc_ids ? PcIdScript(GetParam().pc_ids()) : "")
      << "datagram { client_navigate_request { home_page {} } }\n";
  // The client's standard error in a file of its own, apart from the
  // service's: a shell that redirects it, then becomes the client (the
  // service's signals reach the client itself). The browser writes nothing
  // there: the engine starts it with its output on /dev/null.
  const std::string client = Path("client");
  std::ofstream(client) << "#!/bin/sh\ncd '" << ProgramDir() << "' && exec '"
                        << ProgramDir() << "/Orrendel_page_test_client' \"$@\" "
                        << "2>'" << Path("client.err") << "'\n";
  std::filesystem::permissions(client, std::filesystem::perms::owner_all);
  const pid_t service = Start(
      Service(),
      {"--client=" + client, "--script=" + Path("script"),
       "--hold_seconds=forever",
       // Far above the bound asserted: a slow end shows as such, not as
       // the service's kill.
       "--stop_timeout_seconds=200", "--log_file=" + Path("service.log"), "--",
       "--log=" + Path("client.log"), "--config_dir=" + Path("cfg")},
      "out");
  ASSERT_GT(service, 0);
  // The page's first messages have reached the client, or for a quiet
  // page, every PC id the service sent.
  const absl::Time give_up = absl::Now() + kHangTimeout;
  bool reached = false;
  while (!reached && absl::Now() < give_up) {
    const std::string log = ReadFile(Path("client.log"));
    if (GetParam().quiet) {
      reached = CountOf(log, "ClientContext: Setting PC ID.") ==
                GetParam().pc_ids().size();
    }
    for (const char* text :
         {"Desktop request:", "Unhandled client request type",
          "cannot be decoded", "malformed bridge message"}) {
      reached = reached || (!GetParam().quiet && absl::StrContains(log, text));
    }
    if (!reached) absl::SleepFor(absl::Milliseconds(50));
  }
  ASSERT_TRUE(reached) << ReadFile(Path("client.log"))
                       << ReadFile(Path("client.err")) << ReadFile(Path("out"));
  // Long enough for more lines than a report interval lets through;
  // KS_PAGE_TEST_FLOOD_SECONDS sets another length for a run by hand.
  int flood_seconds = GetParam().quiet ? 0 : 12;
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
  while (!GetParam().quiet &&
         CountLines(ReadFile(Path("client.err"))).empty() &&
         absl::Now() < held_back_by) {
    absl::SleepFor(absl::Milliseconds(200));
  }
  const absl::Duration flooded_on = absl::Now() - flood_length_ended;

  const absl::Time asked = absl::Now();
  ASSERT_EQ(kill(service, SIGTERM), 0);
  const std::optional<int> code = Wait(service, kHangTimeout);
  const absl::Duration took = absl::Now() - asked;
  const std::string log = ReadFile(Path("client.log"));
  const std::string client_out = ReadFile(Path("client.err"));
  const std::string out = ReadFile(Path("out"));
  const auto end_of = [](const std::string& text) {
    return text.substr(text.size() - std::min<size_t>(text.size(), 5000));
  };
  ASSERT_TRUE(code.has_value()) << out << end_of(client_out);
  EXPECT_EQ(code, 0) << out << end_of(client_out);
  EXPECT_TRUE(absl::StrContains(ReadFile(Path("service.log")),
                                "the client's exit code is 0"));
  // A release build ends well within 30 s; sanitizers on busy cores take
  // several times as long (105 s with 8-MB messages on cores taken five
  // times over). Only a hang, which the service ends, takes longer.
  EXPECT_LT(took, absl::Seconds(150)) << end_of(client_out);
  // The recorder's last line, written after the engine stopped, reaches
  // the file too.
  EXPECT_TRUE(absl::StrContains(log, "log events not uploaded")) << end_of(log);
  EXPECT_TRUE(absl::StrContains(client_out, "log events not uploaded"))
      << end_of(client_out);
  RecordProperty(
      "measured",
      absl::StrCat("SIGTERM to exit ", absl::FormatDuration(took), "; ",
                   log.size(), " bytes of log file, ", client_out.size(),
                   " bytes of the client's standard error; flooded ",
                   absl::FormatDuration(flooded_on),
                   " past its length until a line was held back"));
  // The whole log of a run with no page is tens of kilobytes.
  EXPECT_LT(log.size(), 1u << 20)
      << "log file of " << log.size() << " bytes, ending " << end_of(log);
  EXPECT_LT(client_out.size(), 1u << 20)
      << "output of " << client_out.size() << " bytes, ending "
      << end_of(client_out);
  // The client-context headers the client sent, less the padding that a
  // URL's user-info escapes: the rest carries the consistency token.
  const std::vector<https_testing::ReceivedRequest> requests =
      server_->Requests();
  std::vector<std::string> headers;
  bool header_quoted = false;
  for (const https_testing::ReceivedRequest& request : requests) {
    std::optional<std::string> header = request.Header(kClientContextHeader);
    if (!header.has_value()) continue;
    while (!header->empty() && header->back() == '=') header->pop_back();
    if (std::find(headers.begin(), headers.end(), *header) == headers.end()) {
      headers.push_back(*header);
    }
  }
  for (const https_testing::ReceivedRequest& request : requests) {
    for (const std::string& header : headers) {
      header_quoted =
          header_quoted ||
          absl::StartsWith(request.target, absl::StrCat("/frame?h=", header));
    }
  }
  // A quiet page may end before the front-end's first request.
  EXPECT_TRUE(GetParam().quiet || !headers.empty());
  EXPECT_TRUE(header_quoted || !GetParam().quotes_header)
      << "no frame's URL quoted the header";
  // No line is longer than a few quotes of 256 bytes; each is one line of
  // the log as it writes it, which no text the page sent can break or
  // forge; no byte of the token reaches either output, nor a header whole.
  size_t longest = 0;
  const struct {
    const char* name;
    const std::string* text;
    bool (*has_prefix)(std::string_view);
  } outputs[] = {{"log file", &log, &HasFilePrefix},
                 {"standard error", &client_out, &HasStderrPrefix}};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    const LineFaults faults =
        CheckLines(*output.text, output.has_prefix, headers);
    longest = std::max(longest, faults.longest);
    EXPECT_EQ(faults.long_lines.count, 0u) << faults.long_lines;
    EXPECT_EQ(faults.without_prefix.count, 0u) << faults.without_prefix;
    EXPECT_EQ(faults.forged.count, 0u) << faults.forged;
    EXPECT_EQ(faults.control_bytes.count, 0u) << faults.control_bytes;
    EXPECT_EQ(faults.unicode_breaks.count, 0u) << faults.unicode_breaks;
    EXPECT_EQ(faults.credentials.count, 0u) << faults.credentials;
    EXPECT_EQ(faults.headers.count, 0u) << faults.headers;
    // Every message of the browser is read, whatever the page put in it.
    EXPECT_FALSE(absl::StrContains(
        *output.text, "Dropped a malformed message from the browser"));
  }
  // Lines that quote a PC id whole once it is masked show its end as the
  // service sent it, however it reads: not escaped, not cut, not taken for
  // the mark of a cut.
  if (const size_t end_bytes = GetParam().whole_pc_id_end; end_bytes > 0) {
    const std::string pc_id = GetParam().pc_ids().back();
    const std::string end = pc_id.substr(pc_id.size() - end_bytes);
    for (const auto& output : outputs) {
      SCOPED_TRACE(output.name);
      const std::vector<std::string> received =
          LinesWith(*output.text, "ClientContext: Received PC ID: ");
      ASSERT_EQ(received.size(), 1u);
      const std::string& line = received.back();
      EXPECT_TRUE(absl::EndsWith(line, end)) << absl::CEscape(line);
      EXPECT_FALSE(absl::StrContains(line, "\\x")) << line;
      EXPECT_FALSE(EndsWithCutMark(line)) << line;
      std::vector<std::string> states = LinesWith(
          *output.text, "Sending request to web: update_local_state_request");
      std::erase_if(states, [](const std::string& state) {
        return !absl::StrContains(state, "device_id_info");
      });
      ASSERT_FALSE(states.empty());
      EXPECT_TRUE(absl::StrContains(states.back(), absl::StrCat(end, "\"")))
          << absl::CEscape(states.back());
      EXPECT_FALSE(absl::StrContains(states.back(), "\\x")) << states.back();
    }
  }
  RecordProperty("client_output_and_longest_line",
                 absl::StrCat(client_out.size(),
                              " bytes of the client's "
                              "output; longest line ",
                              longest, " bytes"));
  // Lines held back are counted, and the counts are in the file too.
  const std::vector<std::string> counts = CountLines(client_out);
  EXPECT_TRUE(GetParam().quiet || !counts.empty()) << "no line was held back";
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
                 "for (let i = 0; i < 50; i++) secrets.forEach(send);"},
        // Frames named with control bytes, starts of the log's own lines
        // among them.
        PageCase{"ControlBytesInFrameNames", "send(handled);",
                 "controls.forEach(name => reloading(name, n => '/frame?' + "
                 "n));"},
        // Lone surrogates, which the browser's messages carry as escapes of
        // their own: posted on the bridge, and sent as requests that do not
        // decode and as the package of an install request, 1,000 a turn...
        PageCase{"LoneSurrogatesOnTheBridge",
                 "send(handled); for (let i = 0; i < 250; i++) {"
                 " __ksBridgePost('\\ud800' + i);"
                 " __ksBridgePost('\\udfff' + i); send('\\ud800' + i);"
                 " send(install.replace(token, '\\ud800' + i)); }"},
        // ... and only in what the browser tells of the page.
        PageCase{"LoneSurrogatesInTitleConsoleAndFrameName",
                 "send(handled); document.title = '\\ud800' + Math.random();"
                 " console.log('\\ud800');",
                 "reloading('\\ud800', n => '/frame?' + n);"},
        // The token in the query, fragment and user-info of frames' and
        // popups' URLs, in a frame's name, in a handled request, and in the
        // URL of a page that failed authorization (the page again, as a
        // 401).
        PageCase{
            "TokenInUrlsNamesRequestsAndPopups",
            "send(handled); send(install);"
            " window.open(popups[turns++ % popups.length]);",
            "if (location.pathname !== '/denied') {"
            " location.replace('https://' + token + '@' + location.host +"
            " '/denied?t=' + token); }"
            " window.turns = 0; window.popups = ["
            " 'ftp://other.example/?t=' + token,"
            " 'ftp://' + token + '@other.example/',"
            " 'ftp://other.example/#' + token];"
            " reloading('t=' + token, n => '/frame?t=' + token + '&n=' + n);"
            " reloading('f', n => '/frame?' + n + '#' + token);"
            " reloading('u', n => 'https://' + token + '@' + location.host +"
            " '/frame?' + n);"},
        // The same for the server trigger token and the consistency token,
        // which the client sends in headers of its own.
        PageCase{
            "HeaderTokensInUrlsNamesRequestsAndPopups",
            "send(handled); send(install.replace(token, server));"
            " send(install.replace(token, consistency));"
            " secrets.forEach(x => send(x.split(token).join(server)));"
            " window.open(popups[turns++ % popups.length]);",
            "if (location.pathname !== '/denied') {"
            " location.replace('https://' + server + ':' + consistency +"
            " '@' + location.host + '/denied?s=' + server + '#' +"
            " consistency); }"
            " window.turns = 0; window.popups = [];"
            " for (const t of [server, consistency]) {"
            " popups.push('ftp://other.example/?t=' + t,"
            " 'ftp://' + t + '@other.example/', 'ftp://other.example/#' + t);"
            " reloading('t=' + t, n => '/frame?t=' + t + '&n=' + n);"
            " reloading('f' + t.length, n => '/frame?' + n + '#' + t);"
            " reloading('u' + t.length, n => 'https://' + t + '@' +"
            " location.host + '/frame?' + n); }"},
        // The client-context header the client sent, which carries the
        // consistency token in base64, in the same places; the page gets
        // it from its server, by its origin, since a fetch from a URL with
        // user-info may not resolve a path against it.
        PageCase{
            .name = "ClientContextHeaderInUrlsNamesRequestsAndPopups",
            .turn = "send(handled); if (popups.length) {"
                    " send(install.replace(token, header)); send(header);"
                    " secrets.forEach(x => send(x.split(token).join(header)));"
                    " window.open(popups[turns++ % popups.length]); }",
            .setup =
                "window.turns = 0; window.popups = [];"
                " fetch(location.origin + '/header')"
                " .then(r => r.text()).then(h => { window.header = h;"
                " if (location.pathname !== '/denied') {"
                " location.replace('https://' + h + '@' + location.host +"
                " '/denied?h=' + h + '#' + h); return; }"
                " reloading('h=' + h, n => '/frame?h=' + h + '&n=' + n);"
                " reloading('f', n => '/frame?' + n + '#' + h);"
                " reloading('u', n => 'https://' + h + '@' + location.host +"
                " '/frame?' + n);"
                " popups.push('ftp://other.example/?h=' + h,"
                " 'ftp://' + h + '@other.example/',"
                " 'ftp://other.example/#' + h); });",
            .quotes_header = true},
        // Frames named with NEL, the separators, C1 and bidirectional
        // controls, forged line starts after them; the same in URLs and in
        // requests.
        PageCase{"UnicodeLineBreaksInNamesUrlsAndRequests",
                 "send(handled); breaks.forEach(b => { send(b);"
                 " send(install.replace(token, b)); });",
                 "breaks.forEach((name, i) => reloading(name, n =>"
                 " '/frame?' + name + n));"
                 " window.open('ftp://other.example/' + breaks.join(''));"},
        // A page that sends nothing while the service sends long PC ids
        // full of the access token.
        PageCase{.name = "LongPcIdsFullOfTheToken",
                 .turn = "",
                 .quiet = true,
                 .pc_ids = &LongPcIds},
        // ... and PC ids whose lines, once masked, fit the bound whole.
        PageCase{.name = "PcIdWithACutMarkAfterATokenStart",
                 .turn = "",
                 .quiet = true,
                 .pc_ids = &PcIdWithACutMarkAfterATokenStart,
                 .whole_pc_id_end = 200},
        PageCase{.name = "PcIdWithCjkAfterTheToken",
                 .turn = "",
                 .quiet = true,
                 .pc_ids = &PcIdWithCjkAfterTheToken,
                 .whole_pc_id_end = 400 * 3},
        PageCase{.name = "PcIdWithTheTokenPastTheBound",
                 .turn = "",
                 .quiet = true,
                 .pc_ids = &PcIdWithTheTokenPastTheBound,
                 .whole_pc_id_end = 100},
        // Sub-frames whose loads fail, 20 at a time, each gone once it
        // has failed.
        PageCase{"FailingSubFrameLoads",
                 "send(handled); for (; failing < 20; failing++) {"
                 " const f = document.createElement('iframe');"
                 " f.onload = () => { f.remove(); failing--; };"
                 " f.src = '/failing?' + Math.random();"
                 " document.body.appendChild(f); }",
                 "window.failing = 0;"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
