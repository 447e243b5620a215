/*
 * Tests the data-URL encoder: fixed inputs against exact expected suffixes, and random byte
 * strings that must decode back unchanged with no raw plus, slash or equals sign after the prefix.
 */
#include "client/cef/pages/data_url.h"

#include <random>
#include <string>
#include <string_view>

#include "client/cef/pages/page_test_util.h"
#include "gtest/gtest.h"

namespace kestrune::desktop {
namespace {

using testing::DecodeDataUrl;
using testing::kDataUrlPrefix;

struct DataUrlCase {
  std::string_view html;
  std::string_view encoded;  // After the prefix.
};

TEST(HtmlToDataUrlTest, EncodesBase64AsAnEscapedQueryValue) {
  // Lengths 0 to 3 show the padding rule: one leftover byte ends in two escaped equals signs, two
  // bytes in one, three in none, and the empty page gives only the prefix.
  const DataUrlCase kCases[] = {
      {"", ""},
      {"a", "YQ%3D%3D"},
      {"ab", "YWI%3D"},
      {"abc", "YWJj"},
      {"\xFB\xFF", "%2B%2F8%3D"},
      {"<p>", "PHA%2B"},
      {std::string_view("\0\0\0", 3), "AAAA"},
  };
  for (const DataUrlCase& test_case : kCases) {
    SCOPED_TRACE(std::string(test_case.html));
    EXPECT_EQ(HtmlToDataUrl(test_case.html),
              std::string(kDataUrlPrefix) + std::string(test_case.encoded));
  }
}

TEST(HtmlToDataUrlTest, RandomBytesRoundTripWithoutPlusSlashOrEquals) {
  // A fixed seed keeps the 2000 inputs, each of 0 to 299 arbitrary bytes, the same on every run.
  std::mt19937 random(42);
  for (int round = 0; round < 2000; ++round) {
    std::string html(random() % 300, '\0');
    for (char& c : html) c = static_cast<char>(random());
    const std::string url = HtmlToDataUrl(html);
    const std::string_view encoded =
        std::string_view(url).substr(kDataUrlPrefix.size());
    ASSERT_EQ(encoded.find_first_of("+/="), std::string_view::npos) << url;
    ASSERT_EQ(DecodeDataUrl(url), html);
  }
}

}  // namespace
}  // namespace kestrune::desktop
