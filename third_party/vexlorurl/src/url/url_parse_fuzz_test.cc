// Hostile and random input for every splitter and for the encoding helpers. Run
// under the address and undefined-behaviour sanitizers: each input lives in a
// heap block of exactly its size, so any read past its end is caught.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/char_encoding.h"
#include "third_party/vexlorurl/src/url/scheme_registry.h"
#include "third_party/vexlorurl/src/url/url_parse.h"
#include "third_party/vexlorurl/src/url/url_testing.h"

namespace url {
namespace {

using ::url::testing_support::ExactBuffer;
using ::url::testing_support::Shown;

constexpr uint32_t kSeed = 20261212;
constexpr int kIterations = 20000;

// Pieces that steer the splitters into their interesting branches.
const char* const kTokens[] = {
    "http",
    "HTTPS",
    "file",
    "filesystem",
    "mailto",
    "about",
    "data:",
    ":",
    "//",
    "/",
    "\\",
    "\\\\",
    "@",
    "[",
    "]",
    "[::1]",
    "?",
    "#",
    "%",
    "%2e",
    ".",
    "..",
    "C:",
    "c|",
    "0",
    "65536",
    "99999999999999",
    "\t",
    "\n",
    "\r",
    " ",
    "\x01",
    "\x7f",
    "\xff",
    "\xc3",
    "\xe2\x82",
    "\xed\xa0\x80",
    "\xf0\x9f\x98\x80",
    "temporary",
    "localhost",
    "u:p",
    "x",
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Next() {
    switch (Pick(6)) {
      case 5: {
        static const char* const kInner[] = {
            "http://",    "file:///",          "https:", "FILE:", "ws://h",
            " http://h/", "filesystem:http://"};
        return "filesystem:" + std::string(kInner[Pick(std::size(kInner))]) +
               Tokens(Pick(10));
      }
      case 0:
        return RandomBytes(Pick(64));
      case 1:
        return Tokens(1 + Pick(24));
      case 2:
        return "http://" + std::string(5000 + Pick(5000), 'h') + ":" +
               std::string(1 + Pick(40), '9') + "/" + Tokens(Pick(8));
      case 3: {
        std::string s = Tokens(1 + Pick(12));
        s.insert(Pick(static_cast<uint32_t>(s.size()) + 1),
                 std::string(1, '\0'));
        return s;
      }
      default:
        return Tokens(Pick(6)) + RandomBytes(Pick(16)) + Tokens(Pick(6));
    }
  }

  uint32_t Pick(uint32_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_);
  }

 private:
  std::string RandomBytes(uint32_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(Pick(256));
    return s;
  }
  std::string Tokens(uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += kTokens[Pick(std::size(kTokens))];
    return s;
  }

  std::mt19937 rng_;
};

// Present components lie inside [0, length], are in order and do not overlap;
// absent ones are (0, -1).

void ExpectWellFormed(const UrlLayout& layout, int32_t length,
                      const std::string& input, int32_t floor = 0) {
  int32_t previous_end = floor;
  for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
    const TextRange& r = layout.component(i);
    if (!r.is_present()) {
      EXPECT_EQ(r, TextRange()) << "component " << i << " of " << Shown(input);
      continue;
    }
    ASSERT_GE(r.len, 0) << "component " << i << " of " << Shown(input);
    ASSERT_GE(r.begin, previous_end)
        << "component " << i << " of " << Shown(input);
    ASSERT_LE(r.end(), length) << "component " << i << " of " << Shown(input);
    previous_end = r.end();
    if (i == UrlLayout::kScheme && layout.inner_layout() != nullptr) {
      // The inner URL sits between the outer scheme and the outer path.
      const UrlLayout& inner = *layout.inner_layout();
      EXPECT_EQ(inner.inner_layout(), nullptr);
      EXPECT_FALSE(inner.query.is_present());
      EXPECT_FALSE(inner.fragment.is_present());
      ExpectWellFormed(inner, length, input, r.end() + 1);
      previous_end = std::max(previous_end, inner.TotalLength());
    }
  }
  if (layout.port.is_present()) {
    const int32_t port = ReadPort(input.data(), layout.port);
    EXPECT_GE(port, kPortInvalid);
    EXPECT_LE(port, 65535);
  }
}

TEST(SplitterFuzzTest, RandomInputStaysInBoundsAndWellFormed) {
  using Splitter = void (*)(const char*, int32_t, UrlLayout*);
  const Splitter splitters[] = {SplitStandardUrl, SplitFileUrl,
                                SplitFileSystemUrl, SplitMailtoUrl,
                                SplitPathUrl};
  Generator gen(kSeed);
  SCOPED_TRACE(testing::Message() << "seed " << kSeed);
  int with_inner = 0;
  int with_port = 0;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string input = gen.Next();
    const ExactBuffer buffer(input);
    for (size_t k = 0; k < std::size(splitters); ++k) {
      UrlLayout layout;
      splitters[k](buffer.data(), buffer.size(), &layout);
      SCOPED_TRACE(testing::Message() << "splitter " << k);
      ExpectWellFormed(layout, buffer.size(), input);
      if (HasFailure()) return;
      with_inner += layout.inner_layout() != nullptr;
      with_port += layout.port.is_nonempty();
    }
    TextRange scheme;
    if (LocateScheme(buffer.data(), buffer.size(), &scheme)) {
      EXPECT_LT(scheme.end(), buffer.size());
      EXPECT_EQ(buffer.data()[static_cast<size_t>(scheme.end())], ':');
      HasStandardScheme(buffer.data(), scheme);
    }
    // Random sub-ranges for the component splitters.
    const int32_t begin = static_cast<int32_t>(
        gen.Pick(static_cast<uint32_t>(buffer.size()) + 1));
    const int32_t len = static_cast<int32_t>(
        gen.Pick(static_cast<uint32_t>(buffer.size() - begin) + 1));
    UrlLayout authority;
    SplitAuthority(buffer.data(), TextRange(begin, len), &authority.username,
                   &authority.password, &authority.host, &authority.port);
    ExpectWellFormed(authority, begin + len, input, begin);
    UrlLayout path;
    SplitPath(buffer.data(), TextRange(begin, len), &path.path, &path.query,
              &path.fragment);
    ExpectWellFormed(path, begin + len, input, begin);
    if (HasFailure()) return;

    RawCanonOutputT<char, 1024> scratch;
    int32_t stripped_length = 0;
    const char* stripped = StripTabsAndNewlines(buffer.data(), buffer.size(),
                                                &scratch, &stripped_length);
    ASSERT_LE(stripped_length, buffer.size());
    const std::string stripped_text(stripped,
                                    static_cast<size_t>(stripped_length));
    if (stripped_text.rfind("data:", 0) != 0) {
      EXPECT_EQ(stripped_text.find_first_of("\t\n\r"), std::string::npos);
    }
  }
  // The generator must actually reach the nested and port-bearing branches.
  EXPECT_GT(with_inner, 100);
  EXPECT_GT(with_port, 100);
}

bool IsWellFormedEscapedAscii(const CanonOutputT<char>& out) {
  for (int32_t i = 0; i < out.length(); ++i) {
    const auto c = static_cast<unsigned char>(out.at(i));
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

TEST(EncodingFuzzTest, RandomBytesGiveSafeOutput) {
  Generator gen(kSeed + 1);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string input = gen.Next();
    const ExactBuffer buffer(input);

    RawCanonOutput<64> escaped;
    AppendEscapedByClass(buffer.data(), buffer.size(), kQuerySafe, &escaped);
    ASSERT_TRUE(IsWellFormedEscapedAscii(escaped)) << Shown(input);

    RawCanonOutput<64> invalid;
    AppendInvalidText(buffer.data(), 0, buffer.size(), &invalid);
    ASSERT_TRUE(IsWellFormedEscapedAscii(invalid)) << Shown(input);

    RawCanonOutputW<64> wide;
    WidenUtf8(buffer.data(), buffer.size(), &wide);
    for (int32_t i = 0; i < wide.length(); ++i) {
      uint32_t cp;
      int32_t index = i;
      ASSERT_TRUE(NextUtf16CodePoint(wide.data(), &index, wide.length(), &cp))
          << Shown(input);
      i = index;
    }
    // Back through UTF-16 text: every code point is valid, so nothing is
    // replaced.
    RawCanonOutput<64> round_trip;
    AppendInvalidText(wide.data(), 0, wide.length(), &round_trip);
    ASSERT_TRUE(IsWellFormedEscapedAscii(round_trip));

    for (int32_t i = 0; i < buffer.size(); ++i) {
      uint32_t cp;
      const int32_t before = i;
      NextUtf8CodePoint(buffer.data(), &i, buffer.size(), &cp);
      ASSERT_GE(i, before);
      ASSERT_LT(i, buffer.size());
      ASSERT_TRUE(IsValidCodePoint(cp));
    }
  }
}

}  // namespace
}  // namespace url
