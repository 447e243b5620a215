// Random and hostile input for whole-URL canonicalization, resolution and
// replacement, run under the address and undefined-behaviour sanitizers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/make_canonical.h"
#include "third_party/vexlorurl/src/url/url_replace.h"
#include "third_party/vexlorurl/src/url/url_resolve.h"
#include "third_party/vexlorurl/src/url/url_testing.h"

namespace url {
namespace {

using ::url::testing_support::Canonicalize;
using ::url::testing_support::ExactBuffer;
using ::url::testing_support::Shown;
using Result = ::url::testing_support::CanonicalResult;

// Fixed seeds make every run draw the same inputs, so a failure reproduces; the second test uses
// kSeed + 1 to draw a different stream.
constexpr uint32_t kSeed = 5150;
constexpr int kIterations = 20000;

// Pieces the generator joins at random: scheme prefixes, delimiters, bracketed and dotted hosts,
// good and bad percent escapes, dot segments, drive letters, in-range and out-of-range ports,
// whitespace, control bytes and bytes above 0x7F.
const char* const kTokens[] = {
    "http://",
    "https:",
    "file:",
    "FILE:///",
    "filesystem:",
    "filesystem:http://h/t/",
    "mailto:",
    "about:",
    "data:",
    "foo://",
    ":",
    "//",
    "/",
    "\\",
    "@",
    "[",
    "]",
    "[::1]",
    "[1:2::3]",
    "1.2.3.4",
    "0x7f.1",
    "?",
    "#",
    "%",
    "%2e",
    "%41",
    "%zz",
    "%C3%BC",
    ".",
    "..",
    "C:",
    "c|",
    "80",
    "65536",
    "99999999999",
    "\t",
    "\n",
    " ",
    "\x01",
    "\x7f",
    "\xff",
    "\xc3",
    "\xc3\xbc",
    "\xe2\x82",
    "\xed\xa0\x80",
    "\xf0\x9f\x98\x80",
    "xn--",
    "h",
    "a",
    "u:p@",
};

// Deterministic input source; every value comes from one mt19937 engine, so the order of Pick
// calls fixes each input.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  std::string Next() {
    std::string s;
    const uint32_t mode = Pick(4);
    if (mode == 0) {
      for (uint32_t i = Pick(48); i > 0; --i)
        s.push_back(static_cast<char>(Pick(256)));
      return s;
    }
    if (mode == 1) s = "http://" + std::string(300 + Pick(3000), 'h') + "/";
    for (uint32_t i = 1 + Pick(16); i > 0; --i)
      s += kTokens[Pick(std::size(kTokens))];
    return s;
  }
  // Uniform in [0, n - 1]; every caller passes a positive n.
  uint32_t Pick(uint32_t n) {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_);
  }

 private:
  std::mt19937 rng_;
};

// Components lie inside the output, in order; a valid URL has no byte above
// 0x7F outside its fragment.
void ExpectWellFormed(const std::string& text, bool valid,
                      const UrlLayout& layout, const std::string& input) {
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t previous_end = 0;
  // Components are visited in type order; each present one must start no earlier than the end of
  // the last present one, so overlapping or out-of-order ranges fail, while absent ones leave
  // previous_end unchanged.
  for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
    const TextRange& r = layout.component(i);
    if (!r.is_present()) continue;
    ASSERT_GE(r.len, 0) << i << " " << Shown(input);
    ASSERT_GE(r.begin, previous_end)
        << i << " " << Shown(input) << " -> " << Shown(text);
    ASSERT_LE(r.end(), length) << i << " " << Shown(input);
    previous_end = r.end();
  }
  if (const UrlLayout* inner = layout.inner_layout()) {
    // Only a valid filesystem URL has one, and it lies between "filesystem:"
    // and the path.
    ASSERT_TRUE(valid) << Shown(input);
    // 11 is the length of "filesystem:", where the inner URL's components must begin.
    ASSERT_EQ(text.compare(0, 11, "filesystem:"), 0)
        << Shown(input) << " -> " << Shown(text);
    int32_t inner_end = 11;
    for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
      const TextRange& r = inner->component(i);
      if (!r.is_present()) continue;
      ASSERT_GE(r.begin, inner_end) << Shown(input) << " -> " << Shown(text);
      inner_end = r.end();
    }
    // The last inner component must end before the outer path, which follows the inner URL.
    ASSERT_LE(inner_end, layout.path.begin)
        << Shown(input) << " -> " << Shown(text);
  }
  if (!valid) return;
  const int32_t fragment_begin =
      layout.fragment.is_present() ? layout.fragment.begin - 1 : length;
  for (int32_t i = 0; i < fragment_begin; ++i) {
    ASSERT_LT(static_cast<unsigned char>(text[static_cast<size_t>(i)]), 0x80)
        << Shown(input) << " -> " << Shown(text);
  }
}

// Every generated input must give in-bounds, ordered components; each valid result must also
// canonicalize again to the same valid text.
TEST(CanonicalizationFuzzTest, MakeCanonicalIsSafeAndStable) {
  Generator gen(kSeed);
  int valid_count = 0;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    const std::string input = gen.Next();
    const ExactBuffer buffer(input);
    const Result once = Canonicalize(buffer.data(), buffer.size());
    ExpectWellFormed(once.text, once.valid, once.layout, input);
    // Stopping at the first failure keeps the log to one failing input.
    if (HasFailure()) return;
    if (!once.valid) continue;
    ++valid_count;
    // A canonical URL canonicalizes to itself.
    const ExactBuffer canonical(once.text);
    const Result twice = Canonicalize(canonical.data(), canonical.size());
    EXPECT_TRUE(twice.valid) << Shown(input) << " -> " << Shown(once.text);
    EXPECT_EQ(twice.text, once.text) << Shown(input);
    if (HasFailure()) return;
  }
  // At least 2000 of the 20000 inputs must be valid, so the fixed-point check above is really
  // exercised.
  EXPECT_GT(valid_count, kIterations / 10);
}

TEST(CanonicalizationFuzzTest, ResolveAndReplaceAreSafe) {
  Generator gen(kSeed + 1);
  const char* const kBases[] = {"http://h/a/b?q#f",
                                "file:///C:/a/b",
                                "foo://h/a",
                                "about:blank",
                                "filesystem:http://h/temporary/a",
                                "mailto:x?y",
                                "https://u:p@h:8080/"};
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    // The base is canonicalized first so its text and layout agree before ResolveAgainst reads
    // both.
    const std::string base_text = kBases[gen.Pick(std::size(kBases))];
    const Result base =
        Canonicalize(base_text.data(), static_cast<int32_t>(base_text.size()));
    ASSERT_TRUE(base.valid) << base_text;
    const ExactBuffer base_buffer(base.text);
    const std::string reference = gen.Next();
    const ExactBuffer ref_buffer(reference);

    Result resolved;
    {
      StdStringCanonOutput out(&resolved.text);
      resolved.valid = ResolveAgainst(
          base_buffer.data(), base_buffer.size(), base.layout,
          ref_buffer.data(), ref_buffer.size(), &out, &resolved.layout);
      // Finish is called before resolved.text is checked.
      out.Finish();
    }
    // A failed resolution is not checked, unlike replacement below.
    if (resolved.valid)
      ExpectWellFormed(resolved.text, true, resolved.layout, reference);
    if (HasFailure()) return;

    ReplacementSet replacements;
    // One of the 8 component types is chosen at random and given the whole generated string as its
    // new value.
    const auto type = static_cast<UrlLayout::ComponentType>(
        gen.Pick(UrlLayout::kComponentCount));
    replacements.Set(type,
                     std::string_view(ref_buffer.data(),
                                      static_cast<size_t>(ref_buffer.size())));
    Result replaced;
    {
      StdStringCanonOutput out(&replaced.text);
      replaced.valid = ApplyReplacementSet(
          base_buffer.data(), base_buffer.size(), base.layout, replacements,
          &out, &replaced.layout);
      out.Finish();
    }
    // Invalid results are checked too: ExpectWellFormed still enforces ordering and bounds,
    // skipping only the byte check.
    ExpectWellFormed(replaced.text, replaced.valid, replaced.layout, reference);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace url
