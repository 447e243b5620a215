// Throws random and hostile bytes at every component and host canonicalizer.
// Run under the sanitizers, it shows that no input crashes them or makes them
// read outside the given range; the checks here show that the output is always
// well-formed, never depends on bytes outside the range, and that a truncated
// output is never reported valid.
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canon_components.h"
#include "third_party/vexlorurl/src/url/canon_host.h"
#include "third_party/vexlorurl/src/url/canon_idn.h"
#include "third_party/vexlorurl/src/url/canon_ip.h"
#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/canon_path.h"
#include "third_party/vexlorurl/src/url/char_encoding.h"
#include "third_party/vexlorurl/src/url/url_testing.h"

namespace url {
namespace {

using ::url::testing_support::ExactBuffer;

// Per seed and per test; the three seeds below give 12000 inputs per test, and the UTF-16 test
// uses a quarter of that.
constexpr int kIterations = 4000;

// A seeded Mersenne Twister, so a given seed always yields the same sequence of inputs; a failure
// is found again from the seed and the iteration that SCOPED_TRACE prints.
class RandomText {
 public:
  explicit RandomText(uint32_t seed) : rng_(seed) {}

  // Uniform in [0, n-1]; n must be at least 1, because Below(0) would ask for an empty range.
  int Below(int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng_);
  }

  // Mostly short texts, some long ones, built from fragments that matter to the
  // canonicalizers.
  std::string Text() {
    static const char* const kPieces[] = {
        "%",
        ".",
        "/",
        "\\",
        ":",
        "[",
        "]",
        "::",
        "%2e",
        "%2E",
        "..",
        "%25",
        "%00",
        "%zz",
        "%C3%BC",
        "%FF",
        "0x",
        "0",
        "7",
        "9",
        "f",
        "F",
        "x",
        "a",
        "Z",
        "@",
        "?",
        "#",
        " ",
        "\t",
        "~",
        "-",
        "\xC3\xA9",
        "\xC3\xBC",
        "\xF0\x9F\x98\x80",
        "\xED\xA0\x80",
        "\xEF\xBF\xBE",
        "\xC0\x80",
        "\xE2\x82",
        "\xFF",
        "\x80",
        "\xD7\x90",
        "\xC2\xAD",
        "xn--",
        "255",
        "256",
        "4294967296",
        "65535",
        "65536",
        "99999999999999999999",
        "ffff",
        "1.2.3.4",
    };
    // About one text in 20 is long, with 200 to 599 pieces; the rest have 0 to 11 pieces, so the
    // empty text comes up too.
    const int shape = Below(20);
    int pieces = Below(12);
    if (shape == 0) pieces = 200 + Below(400);
    std::string text;
    for (int i = 0; i < pieces; ++i) {
      // 60% of pieces come from the fragment table, 30% are a single random byte, and 10% are a
      // run of 0 to 5 copies of one random byte.
      const int kind = Below(10);
      if (kind < 6) {
        text += kPieces[Below(
            static_cast<int>(sizeof(kPieces) / sizeof(kPieces[0])))];
      } else if (kind < 9) {
        text += static_cast<char>(Below(256));  // Any byte, NUL included.
      } else {
        text += std::string(static_cast<size_t>(Below(6)),
                            static_cast<char>(Below(256)));
      }
    }
    return text;
  }

  // Texts shaped like host names and addresses, so that valid names, IDN names
  // and addresses come up often, with the odd hostile byte.
  std::string Host() {
    static const char* const kLabels[] = {
        "a",
        "Ex",
        "xn--tda",
        "\xC3\xBC",
        "\xC3\x9C",
        "%C3%BC",
        "\xD0\xB4",
        "\xE4\xB8\xAD",
        "fa\xC3\x9F",
        "\xC2\xAD",
        "-",
        "_",
        "0",
        "1",
        "255",
        "0x7f",
        "0X",
        "017",
        "08",
        "4294967295",
        "%41",
        "%2e",
        "\xEF\xBC\x8E",
    };
    static const char* const kIpv6Pieces[] = {
        "0", "1", "ffff", "ABCD", "12345", "", "1.2.3.4", "0x7f.1", "g"};
    std::string text;
    // One host in three is bracketed and built from 0 to 9 address pieces. Each joint is "::" one
    // time in six and ":" otherwise.
    if (Below(3) == 0) {
      text = "[";
      const int pieces = Below(10);
      for (int i = 0; i < pieces; ++i) {
        if (i > 0) text += Below(6) == 0 ? "::" : ":";
        text += kIpv6Pieces[Below(
            static_cast<int>(sizeof(kIpv6Pieces) / sizeof(kIpv6Pieces[0])))];
      }
      // One time in ten the closing bracket is left off, so unterminated brackets come up.
      if (Below(10) != 0) text += "]";
    } else {
      // Otherwise 1 to 5 dot-joined labels, each made of 1 to 3 table entries.
      const int labels = 1 + Below(5);
      for (int i = 0; i < labels; ++i) {
        if (i > 0) text += ".";
        const int parts = 1 + Below(3);
        for (int j = 0; j < parts; ++j) {
          text += kLabels[Below(
              static_cast<int>(sizeof(kLabels) / sizeof(kLabels[0])))];
        }
      }
      // One time in eight a trailing dot is added.
      if (Below(8) == 0) text += ".";
    }
    if (Below(10) == 0) {
      // Below(size + 1) lets the stray byte land at any position, the end included, and keeps the
      // argument at least 1 when the text is empty.
      text.insert(static_cast<size_t>(Below(static_cast<int>(text.size()) + 1)),
                  1, static_cast<char>(Below(256)));
    }
    return text;
  }

  // Up to 39 code units. Each unit is a surrogate (paired only by chance) one time in five, any
  // 16-bit unit one time in five, the text "%C3" one time in five, and plain ASCII otherwise.
  std::u16string Utf16() {
    std::u16string text;
    const int count = Below(40);
    for (int i = 0; i < count; ++i) {
      switch (Below(5)) {
        case 0:
          text += static_cast<char16_t>(0xD800 + Below(0x800));
          break;  // Surrogates.
        case 1:
          text += static_cast<char16_t>(Below(0x10000));
          break;
        case 2:
          text += u"%C3";
          break;
        default:
          text += static_cast<char16_t>(Below(0x80));
          break;
      }
    }
    return text;
  }

 private:
  std::mt19937 rng_;
};

// The bytes appended after offset `from`, or "" when nothing was appended.
std::string Written(const CanonOutputT<char>& out, int32_t from) {
  if (out.length() <= from) return "";
  return std::string(out.data() + from,
                     static_cast<size_t>(out.length() - from));
}

std::string Slice(const CanonOutputT<char>& out, const TextRange& range) {
  if (range.len <= 0) return "";
  return std::string(out.data() + range.begin, static_cast<size_t>(range.len));
}

// Printable ASCII only: what every component but the fragment and opaque parts
// is made of.
bool IsPrintableAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// Every "%" must be followed by two upper-case hex digits. For "a%4", i is 1 and i + 2 = 3 is not
// below the size 3, so the string is rejected.
bool EscapesAreWellFormed(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size()) return false;
    const auto upper_hex = [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    };
    if (!upper_hex(s[i + 1]) || !upper_hex(s[i + 2])) return false;
  }
  return true;
}

// Checks the control-byte rule at each position the loop reaches, and leaves judging the UTF-8
// from there to NextUtf8CodePoint, which gets i by address.
bool IsValidUtf8WithoutControls(const std::string& s) {
  const int32_t end = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < end; ++i) {
    if (static_cast<unsigned char>(s[i]) < 0x20) return false;
    uint32_t cp;
    if (!NextUtf8CodePoint(s.data(), &i, end, &cp)) return false;
  }
  return true;
}

// The range must start after the prefix, have no negative length, and end within what was written.
bool RangeInside(const TextRange& range, int32_t from, int32_t length) {
  return range.begin >= from && range.len >= 0 && range.end() <= length;
}

// Runs one canonicalizer on the text both alone and surrounded by other bytes;
// the two must write the same. Gives back the output and what was recorded.
struct Outcome {
  std::string text;       // Everything appended.
  std::string component;  // The recorded range's bytes.
  TextRange range;
  bool valid = false;
};

constexpr char kPrefix[] = "pre:";
// Must equal the length of kPrefix without its terminating NUL.
constexpr int32_t kPrefixLength = 4;

// Runs `canon` twice. The first run gets the input in its own buffer, behind a prefix that must
// stay untouched. The second run gets the same bytes at offset 5 of a wrapped text, because "%2e/"
// plus one byte is 5 bytes. Equal output and validity show that nothing outside the range affected
// the result.
template <typename Fn>
Outcome RunBoth(const std::string& input, Fn canon) {
  Outcome alone;
  {
    ExactBuffer buffer(input);
    RawCanonOutput<32> out;
    out.Append(kPrefix, kPrefixLength);
    alone.valid = canon(buffer.data(), buffer.range(), &out, &alone.range);
    alone.text = Written(out, kPrefixLength);
    EXPECT_EQ(std::string(out.data(), kPrefixLength), kPrefix);
    if (alone.range.is_present()) {
      EXPECT_TRUE(RangeInside(alone.range, kPrefixLength, out.length()))
          << input;
      alone.component = Slice(out, alone.range);
    }
  }
  {
    // Hostile neighbours: the same range inside a larger text.
    const std::string wrapped = "%2e/\xFF" + input + "%\\:.\xC3";
    // The second run writes into a std::string-backed output, so both output types are exercised.
    std::string out_text;
    StdStringCanonOutput out(&out_text);
    out.Append(kPrefix, kPrefixLength);
    TextRange range;
    const bool valid =
        canon(wrapped.data(), TextRange(5, static_cast<int32_t>(input.size())),
              &out, &range);
    out.Finish();
    EXPECT_EQ(out_text.substr(kPrefixLength), alone.text) << input;
    EXPECT_EQ(valid, alone.valid) << input;
  }
  return alone;
}

// The same canonicalizer into an output that reaches its growth limit early
// must never claim success.
template <typename Fn>
void ExpectOverflowIsInvalid(const std::string& input, Fn canon) {
  ExactBuffer buffer(input);
  RawCanonOutput<16> out;
  out.set_growth_limit_for_testing(16);
  out.Append("0123456789abcdef", 16);
  TextRange range;
  const bool valid = canon(buffer.data(), buffer.range(), &out, &range);
  if (out.overflowed()) {
    EXPECT_FALSE(valid) << input;
  }
}

class CanonRandomInputTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CanonRandomInputTest, SchemeUserInfoPortQueryFragmentOpaque) {
  RandomText random(GetParam());
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string input = random.Text();
    SCOPED_TRACE(testing::Message() << "iteration " << iteration);

    Outcome o = RunBoth(input, WriteScheme);
    // Everything before the final ":" must be printable; the ":" itself is checked on the next
    // line.
    EXPECT_TRUE(IsPrintableAscii(o.text.substr(0, o.text.size() - 1))) << input;
    EXPECT_EQ(o.text.back(), ':');
    ExpectOverflowIsInvalid(input, WriteScheme);

    // Splits the range in two: for a range of length 7, the username gets the first 3 bytes and
    // the password starts 3 bytes in with length 4.
    auto user_info = [&](const char* s, const TextRange& r,
                         CanonOutputT<char>* out, TextRange* out_user) {
      // The same text as username and (shifted) as password.
      TextRange password(r.begin + r.len / 2, r.len - r.len / 2);
      TextRange out_password;
      const bool valid = WriteUserInfo(s, TextRange(r.begin, r.len / 2), s,
                                       password, out, out_user, &out_password);
      if (out_password.is_present()) {
        EXPECT_TRUE(RangeInside(out_password, kPrefixLength, out->length()));
      }
      return valid;
    };
    o = RunBoth(input, user_info);
    EXPECT_TRUE(IsPrintableAscii(o.text)) << input;
    // User info has no invalid form, so every input must be reported valid.
    EXPECT_TRUE(o.valid);
    ExpectOverflowIsInvalid(input, user_info);

    // -1 one time in three; otherwise 0 to 69999, which also covers values that are not ports.
    const int32_t default_port =
        random.Below(3) == 0 ? -1 : random.Below(70000);
    auto port = [&](const char* s, const TextRange& r, CanonOutputT<char>* out,
                    TextRange* out_port) {
      return WritePort(s, r, default_port, out, out_port);
    };
    o = RunBoth(input, port);
    EXPECT_TRUE(IsPrintableAscii(o.text)) << input;
    if (o.valid && o.range.is_present()) {
      // A valid port is a decimal number below 65536 without leading zeros.
      EXPECT_LE(o.component.size(), 5u);
      EXPECT_TRUE(o.component == "0" || o.component[0] != '0') << o.component;
      // std::stol cannot overflow here, since the size is at most 5 digits.
      EXPECT_LT(std::stol(o.component), 65536);
    }
    ExpectOverflowIsInvalid(input, port);

    // WriteQuery's result is not used; reporting success makes RunBoth compare only the written
    // bytes.
    auto query = [](const char* s, const TextRange& r, CanonOutputT<char>* out,
                    TextRange* out_query) {
      WriteQuery(s, r, out, out_query);
      return true;
    };
    o = RunBoth(input, query);
    EXPECT_TRUE(IsPrintableAscii(o.text)) << input;

    auto fragment = [](const char* s, const TextRange& r,
                       CanonOutputT<char>* out, TextRange* out_fragment) {
      WriteFragment(s, r, out, out_fragment);
      return true;
    };
    o = RunBoth(input, fragment);
    // The fragment may keep non-ASCII text, so it is held to valid UTF-8 without control bytes
    // rather than to printable ASCII.
    EXPECT_TRUE(IsValidUtf8WithoutControls(o.text)) << input;

    // Exercises both separator values WriteOpaquePart accepts here: NUL and "?".
    const char separator = random.Below(2) == 0 ? '\0' : '?';
    auto opaque = [&](const char* s, const TextRange& r,
                      CanonOutputT<char>* out, TextRange* out_part) {
      return WriteOpaquePart(s, r, separator, out, out_part);
    };
    o = RunBoth(input, opaque);
    for (unsigned char c : o.text) {
      EXPECT_GE(c, 0x20);
      EXPECT_LE(c, 0x7F);
    }
    ExpectOverflowIsInvalid(input, opaque);
  }
}

TEST_P(CanonRandomInputTest, Path) {
  // The seed offsets give each test its own stream of inputs for the same parameter.
  RandomText random(GetParam() + 1000);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string input = random.Text();
    SCOPED_TRACE(testing::Message() << "iteration " << iteration);
    const Outcome o = RunBoth(input, WritePath);
    EXPECT_TRUE(IsPrintableAscii(o.text)) << input;
    // ASSERT, because indexing [0] on an empty component would be out of bounds.
    ASSERT_FALSE(o.component.empty());
    EXPECT_EQ(o.component[0], '/');
    EXPECT_EQ(o.component, o.text);
    ExpectOverflowIsInvalid(input, WritePath);

    // A canonical path reads back as itself.
    if (o.valid) {
      const Outcome again = RunBoth(o.text, WritePath);
      EXPECT_TRUE(again.valid);
      EXPECT_EQ(again.text, o.text) << "input: " << input;
    }
  }
}

TEST_P(CanonRandomInputTest, Host) {
  RandomText random(GetParam() + 2000);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    // Half host-shaped, half arbitrary text; one in eight is then wrapped in brackets so the IPv6
    // path sees non-address content.
    std::string input = random.Below(2) == 0 ? random.Host() : random.Text();
    if (random.Below(8) == 0) input = "[" + input + "]";
    SCOPED_TRACE(testing::Message() << "iteration " << iteration);

    HostCanonResult result;
    // `result` is captured by reference and overwritten by each call, so after RunBoth it holds
    // the wrapped run's result. The two runs must agree anyway.
    auto host = [&](const char* s, const TextRange& r, CanonOutputT<char>* out,
                    TextRange* out_host) {
      WriteHostReporting(s, r, out, &result);
      *out_host = result.host;
      return result.family != kBadIpHost;
    };
    const Outcome o = RunBoth(input, host);
    EXPECT_TRUE(IsPrintableAscii(o.text)) << input;
    EXPECT_TRUE(EscapesAreWellFormed(o.text)) << input << " -> " << o.text;
    EXPECT_EQ(o.component, o.text);
    // Any non-empty input yields a recorded host, valid or not.
    EXPECT_EQ(o.range.is_present(), !input.empty());
    ExpectOverflowIsInvalid(input, host);

    // For an address, the stored bytes must print back to exactly the canonical host text; IPv6
    // adds the brackets.
    if (result.family == kIpv4Host || result.family == kIpv6Host) {
      // The address prints back to the canonical text.
      RawCanonOutput<64> printed;
      if (result.family == kIpv4Host) {
        PrintIpv4(result.address, &printed);
        EXPECT_EQ(Written(printed, 0), o.text);
      } else {
        PrintIpv6(result.address, &printed);
        EXPECT_EQ("[" + Written(printed, 0) + "]", o.text);
      }
    }
    // A valid canonical host reads back as itself.
    if (o.valid) {
      const Outcome again = RunBoth(o.text, host);
      EXPECT_TRUE(again.valid) << "input: " << input << " -> " << o.text;
      EXPECT_EQ(again.text, o.text) << "input: " << input;
    }
  }
}

TEST_P(CanonRandomInputTest, IpReaders) {
  RandomText random(GetParam() + 3000);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string input =
        random.Below(2) == 0 ? random.Host() : random.Text();
    ExactBuffer buffer(input);
    // Sized for the larger, IPv6 case.
    uint8_t address[16];
    int32_t count = 0;
    const HostForm form =
        ReadIpv4(buffer.data(), buffer.range(), address, &count);
    // An IPv4 result has between 1 and 4 parts.
    if (form == kIpv4Host) {
      EXPECT_GE(count, 1);
      EXPECT_LE(count, 4);
    }
    // Its result is not checked; only the sanitizers judge this call.
    ReadIpv6(buffer.data(), buffer.range(), address);
    RawCanonOutput<64> out;
    HostCanonResult result;
    WriteIpHost(buffer.data(), buffer.range(), &out, &result);
    EXPECT_TRUE(IsPrintableAscii(Written(out, 0)));
  }
}

TEST_P(CanonRandomInputTest, Utf16HostPasses) {
  RandomText random(GetParam() + 4000);
  for (int iteration = 0; iteration < kIterations / 4; ++iteration) {
    const std::u16string input = random.Utf16();
    const auto count = static_cast<int32_t>(input.size());
    std::unique_ptr<char16_t[]> exact(
        new char16_t[input.empty() ? 1 : input.size()]);
    std::memcpy(exact.get(), input.data(), input.size() * sizeof(char16_t));

    RawCanonOutput<32> out;
    WriteIdnHost(exact.get(), count, &out);
    // A failed host is copied with its "%" as is, so only printability is
    // certain.
    EXPECT_TRUE(IsPrintableAscii(Written(out, 0)));

    RawCanonOutputW<8> wide;
    bool non_ascii = false;
    // Neither of the next two results is checked; these calls run only for the sanitizers.
    WriteAsciiHost(exact.get(), count, &wide, &non_ascii);
    RawCanonOutputW<8> converted;
    IdnHostToAscii(exact.get(), count, &converted);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CanonRandomInputTest,
                         ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace url
