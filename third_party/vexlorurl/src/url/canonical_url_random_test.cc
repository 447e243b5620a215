// Random and hostile references resolved against random bases, run under the
// address and undefined-behaviour sanitizers: nothing crashes, and every valid
// result is canonical, meaning that reading its text again gives the same URL.
#include <cstdint>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canonical_url.h"
#include "third_party/vexlorurl/src/url/url_testing.h"

namespace url {
namespace {

using ::url::testing_support::Shown;

// Fixed seed, so every run draws the same cases and a failure printed with its inputs can be rerun
// as is; the other tests add 1 and 2 to get sequences of their own.
constexpr uint32_t kSeed = 20261212;
// Loop count of each test. The closing thresholds are fractions of it, so with 30000 more than
// 7500 valid bases and 15000 valid resolutions are needed.
constexpr int kIterations = 30000;

// Starts of a base, and the optional start of a reference: scheme prefixes in either case,
// drive-letter starts, slash or backslash starts, and entries that begin with a control byte or a
// space.
const char* const kBaseStarts[] = {
    "http://",
    "HTTPS://",
    "file:///",
    "file://",
    "filesystem:http://h/temporary/",
    "mailto:",
    "about:",
    "data:",
    "foo://",
    "c:",
    "\\\\",
    "//",
    "ws://",
    "ftp:",
    "filesystem:file:///t/",
    "x:",
    "\x01"
    "c:",
    " ",
};

// Pieces glued in random order and count, so that delimiters, dot segments, escapes, raw non-ASCII
// bytes, bracketed and numeric hosts, drive letters, control bytes and scheme names land next to
// each other.
const char* const kPieces[] = {
    "h",           "Site.TEST", "u:p@",        "@",
    ":",           ":80",       ":8080",       ":65536",
    "/",           "\\",        ".",           "..",
    "./",          "../",       "%2e",         "%2E%2e",
    "?",           "#",         "?q=1&r",      "#f",
    "%",           "%41",       "%zz",         "%C3%BC",
    "\xc3\xbc",    "\xff",      "\xe2\x82",    "\xed\xa0\x80",
    "[",           "]",         "[::1]",       "[1:2::3]",
    "1.2.3.4",     "0x7f.1",    "C:",          "c|",
    "D:/",         "\t",        "\n",          " ",
    "\x01",        "\x7f",      "xn--",        "a",
    "b",           "temporary", "|",           ";",
    "http:",       "file:",     "filesystem:", "mailto:",
    "javascript:", "//",        "\\\\",        "a:",
};

// All draws come from one engine, so the output depends on the exact order of calls: adding a Pick
// anywhere changes every later case.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // One start followed by zero to seven pieces.
  std::string Base() {
    std::string s = kBaseStarts[Pick(std::size(kBaseStarts))];
    for (uint32_t i = Pick(8); i > 0; --i)
      s += kPieces[Pick(std::size(kPieces))];
    return s;
  }

  std::string Reference() {
    std::string s;
    // One reference in five is zero to 23 bytes of any value, NUL and bytes above 0x7F included.
    if (Pick(5) == 0) {  // Raw bytes.
      for (uint32_t i = Pick(24); i > 0; --i)
        s.push_back(static_cast<char>(Pick(256)));
      return s;
    }
    // Of the rest, one in three starts like a base; zero to nine pieces follow.
    if (Pick(3) == 0) s = kBaseStarts[Pick(std::size(kBaseStarts))];
    for (uint32_t i = Pick(10); i > 0; --i)
      s += kPieces[Pick(std::size(kPieces))];
    return s;
  }

  // Uniform in 0 to n-1, so n must be at least 1. The standard leaves the distribution's algorithm
  // to each library, so the same seed can give other cases with another standard library.
  uint32_t Pick(uint32_t n) {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_);
  }

 private:
  std::mt19937 rng_;
};

// `url` is valid and reading its text again gives the very same URL: text,
// validity, components and inner URL.
void ExpectCanonical(const CanonicalUrl& url, const std::string& how) {
  // Canonicalized again from its own text; any change in text, validity, components or inner URL
  // means the first result was not a fixed point.
  const CanonicalUrl again(url.text());
  ASSERT_TRUE(again.is_valid()) << how << " -> " << Shown(url.text());
  ASSERT_EQ(again.text(), url.text()) << how;
  for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
    ASSERT_EQ(again.components().component(i), url.components().component(i))
        << how << " -> " << Shown(url.text()) << " component " << i;
  }
  ASSERT_EQ(again.inner_url() != nullptr, url.inner_url() != nullptr) << how;
  if (url.inner_url() != nullptr) {
    for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
      ASSERT_EQ(again.inner_url()->components().component(i),
                url.inner_url()->components().component(i))
          << how << " -> " << url.text() << " inner component " << i;
    }
  }
}

TEST(CanonicalUrlRandomTest, ResolvedReferencesAreCanonical) {
  Generator gen(kSeed);
  int valid_bases = 0;
  int valid_results = 0;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string base_text = gen.Base();
    const CanonicalUrl base(base_text);
    if (!base.is_valid()) continue;
    ++valid_bases;
    ExpectCanonical(base, Shown(base_text));
    // An ASSERT inside ExpectCanonical only leaves that helper, so the test stops here and reports
    // the first failure instead of thousands.
    if (HasFailure()) return;

    for (int r = 0; r < 4; ++r) {
      const std::string reference = gen.Reference();
      const CanonicalUrl resolved = base.ResolveReference(reference);
      if (!resolved.is_valid()) {
        // A failed resolution leaves nothing behind.
        ASSERT_TRUE(resolved.text().empty());
        ASSERT_EQ(resolved.inner_url(), nullptr);
        continue;
      }
      ++valid_results;
      ExpectCanonical(resolved, Shown(base.text()) + " + " + Shown(reference));
      if (HasFailure()) return;
    }
  }
  // The generator must reach the interesting cases, not just fail to parse.
  EXPECT_GT(valid_bases, kIterations / 4);
  EXPECT_GT(valid_results, kIterations / 2);
}

TEST(CanonicalUrlRandomTest, ReplacedComponentsAreCanonical) {
  Generator gen(kSeed + 1);
  int valid_results = 0;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const CanonicalUrl base(gen.Base());
    if (!base.is_valid()) continue;
    const std::string value = gen.Reference();
    ReplacementSet replacements;
    const auto type = static_cast<UrlLayout::ComponentType>(
        gen.Pick(UrlLayout::kComponentCount));
    // One case in eight removes the chosen component; the rest set it to a generated value, which
    // may be raw bytes.
    if (gen.Pick(8) == 0) {
      replacements.Remove(type);
    } else {
      replacements.Set(type, value);
    }
    const CanonicalUrl replaced = base.WithReplacements(replacements);
    // Invalid results are skipped; only valid ones must be canonical.
    if (!replaced.is_valid()) continue;
    ++valid_results;
    ExpectCanonical(replaced, Shown(base.text()) + " with component " +
                                  std::to_string(type) + " = " + Shown(value));
    if (HasFailure()) return;
  }
  EXPECT_GT(valid_results, kIterations / 10);
}

TEST(CanonicalUrlRandomTest, HostileTextDoesNotCrash) {
  Generator gen(kSeed + 2);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    std::string text = gen.Reference();
    // One text in fifty gets a run of 2000 to 6999 copies of one character. The index 0 to 6
    // selects one of the seven listed characters and never reaches the terminating NUL.
    if (gen.Pick(50) == 0)
      text += std::string(2000 + gen.Pick(5000), "a%/.?#["[gen.Pick(7)]);
    const CanonicalUrl url(text);
    // The accessor calls below also run when the URL is invalid; the sanitizers report any read
    // outside its partial text.
    if (url.is_valid()) {
      ExpectCanonical(url, Shown(text));
      if (HasFailure()) return;
    }
    // The accessors of an invalid URL read its partial text; they must stay in
    // bounds.
    (void)url.scheme();
    (void)url.host();
    (void)url.path();
    (void)url.query();
    (void)url.fragment();
    (void)url.PortOrDefault();
    (void)url.IsUnderDomain("h");
  }
}

}  // namespace
}  // namespace url
