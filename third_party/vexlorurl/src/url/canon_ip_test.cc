/*
 * Checks the IP readers and printers against tables of hosts: each row goes through ReadIpv4,
 * ReadIpv6 then PrintIpv6, PrintIpv4, or WriteIpHost, and the result is compared with the expected
 * family, bytes, part count or canonical text. Small helpers build a range over a whole string and
 * turn an IPv6 read-then-print round trip into one string, so the tables hold only inputs and
 * expected outputs. WriteIpHost runs on output that already holds two bytes, which checks that it
 * appends and reports its host range in output offsets.
 */
#include "third_party/vexlorurl/src/url/canon_ip.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {
namespace {

// A range over all of `s`, for hosts that fill their whole string.
TextRange Whole(const std::string& s) {
  return TextRange(0, static_cast<int32_t>(s.size()));
}

// One ReadIpv4 expectation; `address` and `components` are compared only when `family` is
// kIpv4Host, so rejected rows leave them empty.
struct Ipv4Case {
  std::string host;
  HostForm family;
  std::vector<uint8_t> address;  // For kIpv4Host.
  int32_t components = 0;
};

// The last part fills every remaining byte. In "0x7f.1", 0x7f gives 127 and 1 fills three bytes as
// 0.0.1. In "1.65535", 65535 is 0xFFFF, giving 0.255.255. "1.16777216" is kBadIpHost because
// 16777216 is 2^24, which needs a fourth byte.
TEST(ReadIpv4Test, NumberFormsAndFamilies) {
  const Ipv4Case cases[] = {
      {"192.168.0.1", kIpv4Host, {192, 168, 0, 1}, 4},
      {"0x7f.1", kIpv4Host, {127, 0, 0, 1}, 2},
      {"0X7F.1", kIpv4Host, {127, 0, 0, 1}, 2},
      {"0177.0.0.1", kIpv4Host, {127, 0, 0, 1}, 4},
      {"2130706433", kIpv4Host, {127, 0, 0, 1}, 1},
      {"1.2.3.4.", kIpv4Host, {1, 2, 3, 4}, 4},
      {"1.2.3", kIpv4Host, {1, 2, 0, 3}, 3},
      {"1.65535", kIpv4Host, {1, 0, 255, 255}, 2},
      {"0x", kIpv4Host, {0, 0, 0, 0}, 1},
      {"0", kIpv4Host, {0, 0, 0, 0}, 1},
      {"0xabc", kIpv4Host, {0, 0, 10, 188}, 1},
      {"4294967295", kIpv4Host, {255, 255, 255, 255}, 1},
      {"00000000000000000000000001.2", kIpv4Host, {1, 0, 0, 2}, 2},
      {"256.1.1.1", kBadIpHost, {}},
      {"4294967296", kBadIpHost, {}},
      {"1.16777216", kBadIpHost, {}},
      {"1.2.3.256", kBadIpHost, {}},
      {"0x100000000", kBadIpHost, {}},
      {"99999999999999999999999", kBadIpHost, {}},
      // An overflowed part does not hide a later part that is not a number at
      // all.
      {"4294967296.x", kNotIpHost, {}},
      {"1.2.3.4.5", kNotIpHost, {}},
      {"08.1.1.1", kNotIpHost, {}},
      {"1..2", kNotIpHost, {}},
      {".1", kNotIpHost, {}},
      {".", kNotIpHost, {}},
      {"1.2.3.4..", kNotIpHost, {}},
      {"abc", kNotIpHost, {}},
      {"0xg", kNotIpHost, {}},
      {"example.com", kNotIpHost, {}},
      {"1.2.3.4:80", kNotIpHost, {}},
      {"", kNotIpHost, {}},
  };
  for (const Ipv4Case& c : cases) {
    // No row expects these values, so a successful read that leaves the address or the count unset
    // shows up as a mismatch.
    uint8_t address[4] = {9, 9, 9, 9};
    int32_t components = -1;
    EXPECT_EQ(ReadIpv4(c.host.data(), Whole(c.host), address, &components),
              c.family)
        << c.host;
    if (c.family == kIpv4Host) {
      EXPECT_EQ(std::vector<uint8_t>(address, address + 4), c.address)
          << c.host;
      EXPECT_EQ(components, c.components) << c.host;
    }
  }
}

TEST(ReadIpv4Test, ReadsOnlyTheGivenRange) {
  const std::string text = "x1.2.3.4y";
  uint8_t address[4];
  int32_t components;
  EXPECT_EQ(ReadIpv4(text.data(), TextRange(1, 7), address, &components),
            kIpv4Host);
  EXPECT_EQ(address[3], 4);
}

// Returns the printed form, or "" with `*ok` false when ReadIpv6 rejects the host.
std::string CanonIpv6(const std::string& host, bool* ok) {
  uint8_t address[16];
  *ok = ReadIpv6(host.data(), Whole(host), address);
  if (!*ok) return "";
  RawCanonOutput<64> out;
  PrintIpv6(address, &out);
  return std::string(out.data(), static_cast<size_t>(out.length()));
}

TEST(ReadIpv6Test, AcceptedFormsPrintCanonically) {
  const std::pair<std::string, std::string> cases[] = {
      {"[::1]", "::1"},
      {"[::]", "::"},
      {"[0:0::1]", "::1"},
      {"[1::]", "1::"},
      {"[1:0:0:0:0:0:0:0]", "1::"},
      {"[1:0:0:2:0:0:0:3]", "1:0:0:2::3"},
      {"[1:0:0:2:0:0:3:4]", "1::2:0:0:3:4"},
      {"[1:2:3:4:5:6:7:8]", "1:2:3:4:5:6:7:8"},
      {"[1:2:3:4:5:6:7::]", "1:2:3:4:5:6:7:0"},
      {"[::2:3:4:5:6:7:8]", "0:2:3:4:5:6:7:8"},
      {"[1:0:3:4:5:6:7:8]", "1:0:3:4:5:6:7:8"},
      {"[0001:00ab:ABCD::]", "1:ab:abcd::"},
      {"[::ffff:192.168.0.1]", "::ffff:c0a8:1"},
      {"[::FFFF:1.2.3.4]", "::ffff:102:304"},
      {"[::1.2]", "::100:2"},
      {"[1:2:3:4:5:6:1.2.3.4]", "1:2:3:4:5:6:102:304"},
      {"[::0x7f.1]", "::7f00:1"},
  };
  for (const auto& [host, expected] : cases) {
    bool ok = false;
    EXPECT_EQ(CanonIpv6(host, &ok), expected) << host;
    EXPECT_TRUE(ok) << host;
  }
}

// Rejected forms include unclosed or missing brackets, two "::", a piece over four hex digits,
// more than eight pieces, a "::" with no zero piece left to stand for, a bare IPv4 address in
// brackets, non-ASCII bytes, and text after "]".
TEST(ReadIpv6Test, RejectedForms) {
  for (const char* host : {"[1:2]",
                           "[1::2::3]",
                           "[12345::]",
                           "[::1",
                           "::1]",
                           "[]",
                           "[:]",
                           "[:1]",
                           "[1:]",
                           "[1:::2]",
                           "[:::]",
                           "[1:2:3:4:5:6:7:8:9]",
                           "[1:2:3:4:5:6:7:8::]",
                           "[1:2:3:4:5:6:7::8]",
                           "[1.2.3.4]",
                           "[::1.2.3.4.5]",
                           "[::256.1.1.1]",
                           "[::1.2.3.4:5]",
                           "[::x]",
                           "[::g]",
                           "[::1 ]",
                           "[::\xC3\xA9]",
                           "a:b",
                           "[",
                           "[::1]x"}) {
    const std::string text = host;
    uint8_t address[16];
    EXPECT_FALSE(ReadIpv6(text.data(), Whole(text), address)) << host;
  }
}

TEST(PrintIpv4Test, DottedDecimal) {
  const uint8_t address[4] = {0, 10, 200, 255};
  RawCanonOutput<64> out;
  PrintIpv4(address, &out);
  EXPECT_EQ(std::string(out.data(), static_cast<size_t>(out.length())),
            "0.10.200.255");
}

// Only a run of two or more zeros is contracted. For {1,0,0,2,0,0,0,3}, the three-piece run beats
// the two-piece one. In the last case, two runs of two tie, and the first one wins.
TEST(PrintIpv6Test, LongestZeroRunFirstOnTie) {
  struct Case {
    uint16_t pieces[8];
    const char* expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{1, 0, 2, 0, 3, 0, 4, 0}, "1:0:2:0:3:0:4:0"},
      {{1, 0, 0, 2, 0, 0, 0, 3}, "1:0:0:2::3"},
      {{0, 0, 1, 0, 0, 0, 0, 0}, "0:0:1::"},
      {{0xabcd, 0, 0, 0x10, 0, 0, 0x100, 0}, "abcd::10:0:0:100:0"},
  };
  for (const Case& c : cases) {
    uint8_t address[16];
    for (int i = 0; i < 8; ++i) {
      // Each 16-bit piece is stored big-endian: 0xabcd becomes 0xab, then 0xcd.
      address[2 * i] = static_cast<uint8_t>(c.pieces[i] >> 8);
      address[2 * i + 1] = static_cast<uint8_t>(c.pieces[i] & 0xFF);
    }
    RawCanonOutput<64> out;
    PrintIpv6(address, &out);
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(out.length())),
              c.expected);
  }
}

// "a:b" and "a]" are kBadIpHost only for holding ":" or "]". "1.2.3.4.5" has too many parts, so it
// is not an IP host at all, and nothing is written for it.
TEST(WriteIpHostTest, FamiliesAndRanges) {
  struct Case {
    std::string host;
    HostForm family;
    std::string written;
  };
  const Case cases[] = {
      {"0x7f.1", kIpv4Host, "127.0.0.1"},
      {"[0:0::1]", kIpv6Host, "[::1]"},
      {"256.0.0.1", kBadIpHost, ""},
      {"a:b", kBadIpHost, ""},
      {"a]", kBadIpHost, ""},
      {"[1:2]", kBadIpHost, ""},
      {"example.com", kNotIpHost, ""},
      {"1.2.3.4.5", kNotIpHost, ""},
  };
  for (const Case& c : cases) {
    // The "ab" prefix means a written host's range must start at offset 2.
    std::string out = "ab";
    StdStringCanonOutput output(&out);
    HostCanonResult result;
    WriteIpHost(c.host.data(), Whole(c.host), &output, &result);
    // Cuts `out` to the bytes written; before this it may hold spare bytes past length().
    output.Finish();
    EXPECT_EQ(result.family, c.family) << c.host;
    EXPECT_EQ(out.substr(2), c.written) << c.host;
    if (!c.written.empty()) {
      EXPECT_EQ(result.host,
                TextRange(2, static_cast<int32_t>(c.written.size())))
          << c.host;
    }
  }
}

}  // namespace
}  // namespace url
