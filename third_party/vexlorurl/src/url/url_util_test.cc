/*
 * Table tests for the three utilities. They check exact, case-sensitive port lookup, domain
 * matching on label boundaries with trailing dots, and byte-by-byte escaping appended after
 * existing output.
 */
#include "third_party/vexlorurl/src/url/url_util.h"

#include <string>

#include "gtest/gtest.h"

namespace url {
namespace {

// The length bounds the name, not a terminator.
int32_t Port(const std::string& scheme) {
  return WellKnownPort(scheme.data(), static_cast<int32_t>(scheme.size()));
}

TEST(UrlUtilTest, WellKnownPort) {
  EXPECT_EQ(Port("ws"), 80);
  EXPECT_EQ(Port("ftp"), 21);
  EXPECT_EQ(Port("wss"), 443);
  EXPECT_EQ(Port("http"), 80);
  EXPECT_EQ(Port("https"), 443);
  EXPECT_EQ(Port("gopher"), 70);
  EXPECT_EQ(Port("http-so"), 80);
  EXPECT_EQ(Port("https-so"), 443);
  // Upper case, unlisted schemes, the empty name and a prefix of a listed scheme all give -1.
  for (const char* none :
       {"HTTP", "ftps", "file", "filesystem", "quic-transport", "", "w"}) {
    EXPECT_EQ(Port(none), -1) << none;
  }
  EXPECT_EQ(WellKnownPort(nullptr, 0), -1);
}

TEST(UrlUtilTest, HostIsUnderDomain) {
  struct Case {
    const char* host;
    const char* domain;
    bool expected;
  };
  // "ite.test" fails under "sub.site.test" because the byte before the match is 's', not a dot.
  // "a.b" fails under "a.b." because the host's 3 bytes are fewer than the domain's 4.
  const Case cases[] = {
      {"sub.site.test", "site.test", true},
      {"sub.site.test", ".site.test", true},
      {"site.test", "site.test", true},
      {"sub.site.test", "ite.test", false},
      {"site.test.", "site.test", true},
      {"site.test.", "site.test.", true},
      {"a.b", "a.b.", false},
      {"b", "a.b", false},
      {"", "a", false},
      {"a", "", false},
      {"SITE.test", "site.test",
       false},  // Canonical hosts are lower case already.
      {".site.test", ".site.test", true},
      {"xsite.test", "site.test", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostIsUnderDomain(c.host, c.domain), c.expected)
        << c.host << " under " << c.domain;
  }
}

TEST(UrlUtilTest, PercentEncodeComponent) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // "\xC3\xA9" comes out as two separate escapes, with no UTF-8 decoding.
  const Case cases[] = {
      {"a b&c/\xC3\xA9", "a%20b%26c%2F%C3%A9"},
      {"!'()*-._~", "!'()*-._~"},
      {"AZaz09", "AZaz09"},
      {"%41", "%2541"},
      {std::string("\0\xFF", 2), "%00%FF"},
      {"https://h/p?q=1#f", "https%3A%2F%2Fh%2Fp%3Fq%3D1%23f"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The output starts as "x=", so each case also checks that the encoder appends instead of
    // overwriting.
    std::string result = "x=";
    StdStringCanonOutput out(&result);
    PercentEncodeComponent(c.input.data(), static_cast<int32_t>(c.input.size()),
                           &out);
    out.Finish();
    EXPECT_EQ(result, "x=" + c.expected);
  }
}

}  // namespace
}  // namespace url
