/*
 * Checks RequestUrl against fixed examples of canonical form, construction from a range,
 * single-component replacement, copying and replacements that fail. A seeded random test glues
 * URL-shaped pieces and random bytes into hostile text. It asserts only invariants, on both the
 * built URL and a copy changed by SetHost or SetPort: each component lies inside the spec, the
 * port stays within -1 to 65535, and a valid spec reparses to itself.
 */
#include "geo/render/oru/base/request_url.h"

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace oru::base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The cases cover the https default of 443, an upper-case scheme and host that are lowered,
// "a/../b" folded to "/b", a missing path that becomes "/", and an empty query and fragment whose
// separators stay in the spec. The last two texts do not canonicalize.
TEST(RequestUrlTest, AccessorsReadTheCanonicalComponents) {
  struct Case {
    std::string text;
    std::string scheme, host, path, query, fragment;
    int port;
    std::string spec;
  } cases[] = {
      {"https://logs.vexlor.example/log?hasfast=true", "https",
       "logs.vexlor.example", "/log", "hasfast=true", "", 443,
       "https://logs.vexlor.example/log?hasfast=true"},
      {"HTTP://Example.example:8080/a/../b#frag", "http", "example.example",
       "/b", "", "frag", 8080, "http://example.example:8080/b#frag"},
      {"http://h.example", "http", "h.example", "/", "", "", 80,
       "http://h.example/"},
      {"http://h.example/?#", "http", "h.example", "/", "", "", 80,
       "http://h.example/?#"},
      {"not a url", "", "", "", "", "", -1, ""},
      {"", "", "", "", "", "", -1, ""},
  };
  for (const Case& c : cases) {
    RequestUrl url(c.text);
    EXPECT_EQ(url.GetScheme(), c.scheme) << c.text;
    EXPECT_EQ(url.GetHost(), c.host) << c.text;
    EXPECT_EQ(url.GetPath(), c.path) << c.text;
    EXPECT_EQ(url.GetQuery(), c.query) << c.text;
    EXPECT_EQ(url.GetFragment(), c.fragment) << c.text;
    EXPECT_EQ(url.GetPort(), c.port) << c.text;
    EXPECT_EQ(url.GetSpec(), c.spec) << c.text;
    std::ostringstream out;
    out << url;
    EXPECT_EQ(out.str(), c.spec);
  }
}

TEST(RequestUrlTest, BuiltFromARangeReadsOnlyTheRange) {
  const char text[] = "http://a.example/xyz";
  RequestUrl url(text, 16);
  EXPECT_EQ(url.GetSpec(), "http://a.example/");
  RequestUrl null_text(nullptr, 5);
  EXPECT_EQ(null_text.GetSpec(), "");
}

TEST(RequestUrlTest, SetHostAndSetPortReplaceOneComponent) {
  RequestUrl url("https://logs.vexlor.example/log?q=1#f");
  url.SetHost("127.0.0.1");
  EXPECT_EQ(url.GetSpec(), "https://127.0.0.1/log?q=1#f");
  url.SetPort(8080);
  EXPECT_EQ(url.GetSpec(), "https://127.0.0.1:8080/log?q=1#f");
  EXPECT_EQ(url.GetPort(), 8080);
  // The scheme's default port disappears from the canonical text.
  url.SetPort(443);
  EXPECT_EQ(url.GetSpec(), "https://127.0.0.1/log?q=1#f");
  // The port is gone from the text, but GetPort still answers 443 through the scheme's default.
  EXPECT_EQ(url.GetPort(), 443);
  url.SetHost("Upper.EXAMPLE");
  // The replaced host is canonicalized too, so its upper-case letters come back lowered.
  EXPECT_EQ(url.GetHost(), "upper.example");
}

TEST(RequestUrlTest, CopiesAreIndependent) {
  RequestUrl original("http://a.example/");
  RequestUrl copy(original);
  copy.SetHost("b.example");
  RequestUrl assigned("http://c.example/");
  assigned = original;
  // The copy, the assigned value and the original all change after the copies were taken, so any
  // shared canonical URL would show in the specs below.
  original.SetPort(81);
  EXPECT_EQ(copy.GetSpec(), "http://b.example/");
  EXPECT_EQ(assigned.GetSpec(), "http://a.example/");
  EXPECT_EQ(original.GetSpec(), "http://a.example:81/");
  // Goes through the self-assignment guard and must leave the spec unchanged.
  assigned = assigned;
  EXPECT_EQ(assigned.GetSpec(), "http://a.example/");
}

// Every accessor's text lies within the URL's full text, and the text of a
// valid URL reads back as itself.
void ExpectConsistent(const RequestUrl& url) {
  const std::string spec = url.GetSpec();
  // An empty component is found at position 0 of any spec, so for an invalid URL all five checks
  // pass at once.
  for (const std::string& part : {url.GetScheme(), url.GetHost(), url.GetPath(),
                                  url.GetQuery(), url.GetFragment()}) {
    ASSERT_NE(spec.find(part), std::string::npos) << spec;
  }
  const int port = url.GetPort();
  ASSERT_GE(port, -1);
  ASSERT_LE(port, 65535);
  if (!spec.empty()) {
    // Reparsing a valid spec must give the same text back: canonical form is a fixed point.
    ASSERT_EQ(RequestUrl(spec).GetSpec(), spec);
  }
}

TEST(RequestUrlRandomTest, HostileTextNeverBreaksTheValue) {
  // URL-shaped pieces glued with random bytes: deep enough into the parser
  // to reach hosts, ports and escapes, hostile enough to break them.
  const std::vector<std::string> pieces = {"http://",
                                           "https://",
                                           "file:///",
                                           "filesystem:http://a.example/t/",
                                           "mailto:",
                                           "[",
                                           "]",
                                           "::1",
                                           "%",
                                           "%zz",
                                           "%00",
                                           ":",
                                           "65536",
                                           "-1",
                                           "99999999999",
                                           "@",
                                           "/../",
                                           "?",
                                           "#",
                                           "\\",
                                           "xn--",
                                           "\xc3\xa9",
                                           "\xef\xbf\xbf",
                                           "\xff",
                                           " ",
                                           "\t",
                                           ".",
                                           "..",
                                           "127.0.0.1",
                                           "0x7f.1",
                                           "a.example",
                                           std::string(1, '\0')};
  // A fixed seed means every run sees the same 20000 texts, so a failure can be reproduced.
  std::mt19937 random(4242);
  // The same rounds on a busy machine as on a quiet one (about a second
  // under sanitizers), rather than as many as fit in a fixed time.
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Between 0 and 11 insertions, so empty text is among the inputs.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // About one insertion in three is a random byte from the whole 0 to 255 range rather than a
      // listed piece.
      if (random() % 3 == 0) {
        text.push_back(static_cast<char>(random() & 0xFF));
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    // Built from a pointer and a size so that embedded zero bytes reach the parser.
    RequestUrl url(text.data(), text.size());
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(url)) << text;
    RequestUrl copy(url);
    ASSERT_EQ(copy.GetSpec(), url.GetSpec());
    switch (random() % 3) {
      case 0:
        // The new host is a listed piece followed by up to the first 8 bytes of the text.
        copy.SetHost(pieces[random() % pieces.size()] + text.substr(0, 8));
        break;
      case 1: {
        const int ports[] = {0,
                             1,
                             80,
                             443,
                             65535,
                             65536,
                             -1,
                             std::numeric_limits<int>::max(),
                             std::numeric_limits<int>::min()};
        // Ports at and past both ends of the valid range, including the extremes of int.
        copy.SetPort(ports[random() % std::size(ports)]);
        break;
      }
      default:
        copy.SetHost(text);
        break;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(copy)) << text;
  }
}

// None of these replacements canonicalizes, so afterwards both the spec and the host read as
// empty.
TEST(RequestUrlTest, InvalidReplacementsLeaveAnEmptySpec) {
  struct Case {
    const char* name;
    void (*change)(RequestUrl*);
  } cases[] = {
      {"port above 65535", [](RequestUrl* url) { url->SetPort(65536); }},
      {"negative port", [](RequestUrl* url) { url->SetPort(-1); }},
      {"host with a slash", [](RequestUrl* url) { url->SetHost("a/b"); }},
      {"empty host", [](RequestUrl* url) { url->SetHost(""); }},
  };
  for (const Case& c : cases) {
    RequestUrl url("https://logs.vexlor.example/log");
    c.change(&url);
    EXPECT_EQ(url.GetSpec(), "") << c.name;
    EXPECT_EQ(url.GetHost(), "") << c.name;
  }
}

}  // namespace
}  // namespace oru::base
