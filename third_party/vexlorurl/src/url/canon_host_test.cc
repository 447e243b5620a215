/*
 * Tests host canonicalization end to end. Canon writes a host after a fixed prefix through
 * WriteHostReporting and checks the recorded range against the whole output. ExpectCases compares
 * the text and family, and checks that WriteHost's return value agrees with the family. The cases
 * cover ASCII names, rejected characters, empty hosts, IPv4 and IPv6 forms, IDN conversion,
 * escaped invalid text, long hosts and overflow. The last tests call IdnHostToAscii directly and
 * check that SharedUts46 returns one converter to every thread.
 */
#include "third_party/vexlorurl/src/url/canon_host.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canon_idn.h"
#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {
namespace {

struct HostResult {
  std::string text;
  HostCanonResult result;
};

// Writes the host after a prefix, so that recorded ranges are checked against
// the whole output.
HostResult Canon(const std::string& host) {
  std::string out = "http://";
  StdStringCanonOutput output(&out);
  HostResult r;
  WriteHostReporting(host.data(),
                     TextRange(0, static_cast<int32_t>(host.size())), &output,
                     &r.result);
  output.Finish();
  r.text = out.substr(7);
  // An empty host writes nothing and leaves the range absent, so only non-empty hosts are checked
  // against the output.
  if (!host.empty()) {
    EXPECT_EQ(r.result.host.begin, 7) << host;
    EXPECT_EQ(r.result.host.end(), static_cast<int32_t>(out.size())) << host;
  }
  return r;
}

struct Case {
  std::string input;
  std::string expected;
  HostForm family;
};

void ExpectCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const HostResult r = Canon(c.input);
    EXPECT_EQ(r.text, c.expected) << "input: " << c.input;
    EXPECT_EQ(r.result.family, c.family) << "input: " << c.input;
    // WriteHost agrees with the reporting form.
    std::string out;
    StdStringCanonOutput output(&out);
    TextRange range;
    // WriteHost returns true for every family but kBadIpHost, so kNotIpHost cases such as
    // "1.2.3.4.5" must still be valid.
    EXPECT_EQ(WriteHost(c.input.data(),
                        TextRange(0, static_cast<int32_t>(c.input.size())),
                        &output, &range),
              c.family != kBadIpHost)
        << "input: " << c.input;
  }
}

TEST(WriteHostTest, AsciiNames) {
  ExpectCases({
      {"Site.TEST", "site.test", kNotIpHost},
      {"a b", "a%20b", kNotIpHost},
      {"a%20b", "a%20b", kNotIpHost},
      {"a%41b", "aab", kNotIpHost},
      {"a+b-c_d", "a+b-c_d", kNotIpHost},
      {"!\"#$&'()*,<=>@`{|}",
       "%21%22%23%24%26%27%28%29%2A%2C%3C%3D%3E%40%60%7B%7C%7D", kNotIpHost},
  });
}

// "a%2Fb" decodes to '/', which the table rejects, so it is escaped again and invalid. "a%zz" is a
// broken escape, so '%' becomes %25. "a:b" passes the table, but its ':' makes WriteIpHost report
// kBadIpHost.
TEST(WriteHostTest, RejectedCharactersAndEscapes) {
  ExpectCases({
      {"a%2Fb", "a%2Fb", kBadIpHost},
      {"a/b", "a%2Fb", kBadIpHost},
      {"a~b", "a%7Eb", kBadIpHost},
      {"a%zz", "a%25zz", kBadIpHost},
      {"a%", "a%25", kBadIpHost},
      {"a%4", "a%254", kBadIpHost},
      {"a%25b", "a%25b", kBadIpHost},
      {"a;b?c\\d^e", "a%3Bb%3Fc%5Cd%5Ee", kBadIpHost},
      {std::string("a\0b\x7F", 4), "a%00b%7F", kBadIpHost},
      {"a:b", "a:b", kBadIpHost},
      {"[a]", "[a]", kBadIpHost},
  });
}

TEST(WriteHostTest, EmptyHostWritesNothingAndIsValid) {
  // Both the absent range and a zero-length range take WriteHostReporting's early return. The
  // family is preset to kBadIpHost to show that the result is reset.
  for (const TextRange& range : {TextRange(), TextRange(0, 0)}) {
    std::string out = "x";
    StdStringCanonOutput output(&out);
    HostCanonResult result;
    result.family = kBadIpHost;
    WriteHostReporting("h", range, &output, &result);
    output.Finish();
    EXPECT_EQ(out, "x");
    EXPECT_EQ(result.family, kNotIpHost);
    EXPECT_FALSE(result.host.is_present());
    // The range is preset to a present one to show that WriteHost overwrites it.
    TextRange host(1, 1);
    EXPECT_TRUE(WriteHost("h", range, &output, &host));
    EXPECT_FALSE(host.is_present());
  }
}

// "0x7f.1" has two parts, and the last part fills three bytes, giving 127.0.0.1. In "1.16777216"
// the last part needs more than three bytes, so the host is bad. "08" takes the octal radix, where
// 8 is no digit, so it is no number.
TEST(WriteHostTest, Ipv4) {
  ExpectCases({
      {"192.168.0.1", "192.168.0.1", kIpv4Host},
      {"0x7f.1", "127.0.0.1", kIpv4Host},
      {"0X7F.1", "127.0.0.1", kIpv4Host},
      {"0177.0.0.1", "127.0.0.1", kIpv4Host},
      {"2130706433", "127.0.0.1", kIpv4Host},
      {"1.2.3.4.", "1.2.3.4", kIpv4Host},
      {"%31.2.3.4", "1.2.3.4", kIpv4Host},
      {"256.1.1.1", "256.1.1.1", kBadIpHost},
      {"4294967296", "4294967296", kBadIpHost},
      {"1.16777216", "1.16777216", kBadIpHost},
      {"1.2.3.4.5", "1.2.3.4.5", kNotIpHost},
      {"08.1.1.1", "08.1.1.1", kNotIpHost},
  });
  const HostResult r = Canon("0x7f.1");
  EXPECT_EQ(r.result.ipv4_component_count, 2);
  EXPECT_EQ(r.result.AddressLength(), 4);
  EXPECT_EQ(r.result.address[0], 127);
  EXPECT_EQ(r.result.address[3], 1);
}

// In "[1:0:0:2:0:0:0:3]" the run of three zero pieces beats the earlier run of two. In
// "[1:0:0:2:0:0:3:4]" the two runs tie, so the first is contracted. "[1:2]" has 4 known bytes and
// no "::", so it fails, and its ':' makes it bad.
TEST(WriteHostTest, Ipv6) {
  ExpectCases({
      {"[::1]", "[::1]", kIpv6Host},
      {"[0:0::1]", "[::1]", kIpv6Host},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]", kIpv6Host},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]", kIpv6Host},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]", kIpv6Host},
      {"[::FFFF:1.2.3.4]", "[::ffff:102:304]", kIpv6Host},
      {"[1:2]", "[1:2]", kBadIpHost},
      {"[1::2::3]", "[1::2::3]", kBadIpHost},
      {"[12345::]", "[12345::]", kBadIpHost},
      {"[::1", "[::1", kBadIpHost},
  });
  const HostResult r = Canon("[::1]");
  EXPECT_EQ(r.result.AddressLength(), 16);
  EXPECT_EQ(r.result.address[15], 1);
}

TEST(WriteHostTest, InternationalizedNames) {
  ExpectCases({
      {"\xC3\xBC.test", "xn--tda.test", kNotIpHost},
      {"%C3%BC.test", "xn--tda.test", kNotIpHost},
      {"%c3%bc.TEST", "xn--tda.test", kNotIpHost},
      {"\xC3\x9C.test", "xn--tda.test", kNotIpHost},
      // Transitional processing maps the sharp s to "ss".
      {"fa\xC3\x9F.de", "fass.de", kNotIpHost},
      // Full-width digits and dots are mapped, and the result is an address.
      {"\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x92\xEF\xBC\x8E\xEF\xBC\x93\xEF\xBC"
       "\x8E\xEF\xBC\x94",
       "1.2.3.4", kIpv4Host},
  });
}

// "%C3%BC/x" fails the first pass after decoding non-ASCII bytes, so RewriteAsInvalidText writes
// those bytes escaped again.
TEST(WriteHostTest, InvalidNonAsciiIsWrittenEscaped) {
  ExpectCases({
      // Invalid UTF-8.
      {"a\xFF"
       "b",
       "a%EF%BF%BDb", kBadIpHost},
      {"%FF.test", "%EF%BF%BD.test", kBadIpHost},
      {"\xC3", "%EF%BF%BD", kBadIpHost},
      // Decoded escapes next to a rejected character stay escaped, not raw.
      {"%C3%BC/x", "%C3%BC%2Fx", kBadIpHost},
      {"%FF%2F", "%EF%BF%BD%2F", kBadIpHost},
      // The bidi rules reject a right-to-left label holding a left-to-right
      // letter.
      {"\xD7\x90"
       "a.com",
       "%D7%90a.com", kBadIpHost},
  });
}

// 3000 soft hyphens make 3000 UTF-16 units, which is more than the 1024-unit stack buffers hold.
TEST(WriteHostTest, LongHostsBeyondTheStackBuffers) {
  // 3000 soft hyphens, which IDN drops: the UTF-16 buffers move to the heap.
  std::string host;
  for (int i = 0; i < 3000; ++i) host += "\xC2\xAD";
  host += "\xC3\xBC.test";
  EXPECT_EQ(Canon(host).text, "xn--tda.test");

  // A non-ASCII name longer than a domain name may be is rejected by IDN, and
  // written escaped.
  std::string long_name;
  for (int i = 0; i < 150; ++i) {
    if (i > 0) long_name += '.';
    for (int j = 0; j < 20; ++j) long_name += "\xC3\xBC";
  }
  const HostResult r = Canon(long_name);
  EXPECT_EQ(r.result.family, kBadIpHost);
  EXPECT_EQ(r.text.substr(0, 12), "%C3%BC%C3%BC");
  // Each ü is written as 6 characters, and 150 labels have 149 dots between them: 150 × 20 × 6 +
  // 149 = 18149.
  EXPECT_EQ(r.text.size(), 150 * 20 * 6 + 149);

  // A long pure-ASCII host takes the plain path, which has no length limit.
  const std::string ascii(5000, 'A');
  // Pure ASCII goes only through WriteAsciiHost and WriteIpHost, never through IDN.
  EXPECT_EQ(Canon(ascii).text, std::string(5000, 'a'));
}

TEST(WriteHostTest, OverflowMakesTheHostInvalid) {
  const std::string host(300, 'a');
  // The second host has an escape, so it takes the WriteComplexHost path, while 300 letters alone
  // pass the growth limit of 64.
  for (const std::string& h : {host, "%C3%BC" + host}) {
    RawCanonOutput<16> output;
    output.set_growth_limit_for_testing(64);
    TextRange range;
    EXPECT_FALSE(WriteHost(h.data(),
                           TextRange(0, static_cast<int32_t>(h.size())),
                           &output, &range))
        << h;
    EXPECT_TRUE(output.overflowed());
  }
}

// The output holds 4 units, fewer than the result needs, so IdnHostToAscii must grow it and try
// again. The leading '>' checks that ICU writes after the existing units.
TEST(IdnHostToAsciiTest, AppendsAfterExistingUnitsAndGrows) {
  RawCanonOutputW<4> output;
  output.push_back(u'>');
  const std::u16string host = u"b\u00FCcher.example";
  ASSERT_TRUE(
      IdnHostToAscii(host.data(), static_cast<int32_t>(host.size()), &output));
  EXPECT_EQ(std::u16string(output.data(), static_cast<size_t>(output.length())),
            u">xn--bcher-kva.example");
}

// A failed conversion resets the length to its base, so only the '>' remains.
TEST(IdnHostToAsciiTest, ErrorsLeaveTheOutputUnchanged) {
  RawCanonOutputW<64> output;
  output.push_back(u'>');
  // A label of 64 characters is too long for UTS 46.
  const std::u16string host = u"\u00FC" + std::u16string(63, u'a');
  EXPECT_FALSE(
      IdnHostToAscii(host.data(), static_cast<int32_t>(host.size()), &output));
  EXPECT_EQ(output.length(), 1);
}

// Eight threads make their first calls at once; the same pointer in every slot shows that one
// converter was built.
TEST(SharedUts46Test, BuiltOnceAndSharedAcrossThreads) {
  std::vector<std::thread> threads;
  std::vector<UIDNA*> seen(8, nullptr);
  std::vector<std::string> hosts(8);
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      seen[t] = SharedUts46();
      hosts[t] = Canon("\xC3\xBC.test").text;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < seen.size(); ++t) {
    EXPECT_NE(seen[t], nullptr);
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(hosts[t], "xn--tda.test");
  }
}

}  // namespace
}  // namespace url
