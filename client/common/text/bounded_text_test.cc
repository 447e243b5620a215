/*
 * Checks BoundedForLog against a table of inputs. Each case gives the exact expected output, built
 * with Cut, which appends the ellipsis and the full byte count in the same form the function uses.
 */
#include "client/common/text/bounded_text.h"

#include <string>

#include "gtest/gtest.h"

namespace kestrune::desktop {
namespace {

// A zero or negative count gives an empty string.
std::string Times(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

std::string Cut(const std::string& head, std::size_t full_size) {
  return head + "\xE2\x80\xA6(" + std::to_string(full_size) + " bytes)";
}

TEST(BoundedTextTest, LongTextIsCutWhereACharacterStartsAndNamesItsSize) {
  const std::string smiley = "\xF0\x9F\x98\x80";  // 4 bytes.
  struct Case {
    std::string name;
    std::string text;
    std::string bounded;
  };
  // For "a" followed by 100 four-byte smileys (401 bytes), the cut at 256 lands three bytes into
  // the 64th smiley. The function backs up three continuation bytes to 253, which keeps "a" and 63
  // smileys. In the all-continuation case the backing stops after three steps, also at 253.
  const Case cases[] = {
      {"empty", "", ""},
      {"short", "[null,[]]", "[null,[]]"},
      {"exactly the bound", std::string(256, 'a'), std::string(256, 'a')},
      {"one byte over", std::string(257, 'a'), Cut(std::string(256, 'a'), 257)},
      {"cut between two-byte characters", Times("\xC3\xA9", 200),
       Cut(Times("\xC3\xA9", 128), 400)},
      {"cut inside a two-byte character", "a" + Times("\xC3\xA9", 200),
       Cut("a" + Times("\xC3\xA9", 127), 401)},
      {"cut inside a four-byte character", "a" + Times(smiley, 100),
       Cut("a" + Times(smiley, 63), 401)},
      {"eight megabytes", std::string(8 << 20, 'x'),
       Cut(std::string(256, 'x'), 8388608)},
      {"continuation bytes only", std::string(300, '\x80'),
       Cut(std::string(253, '\x80'), 300)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundedForLog(c.text), c.bounded) << c.name;
  }
}

}  // namespace
}  // namespace kestrune::desktop
