// Hostile input: random, mutated and truncated texts and extreme nesting go
// through both parsers; nothing may crash, hang or overflow the stack.

#include <random>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "apps/jspb/jspb_format.h"
#include "apps/jspb/testdata/jspb_test.pb.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace apps::jspb {
namespace {

class JspbFuzzTest : public ::testing::TestWithParam<bool> {
 protected:
  // Parses `text` into an AllTypes with the parser under test and returns the
  // result; reports are collected, not logged.
  bool Parse(const std::string& text, google::protobuf::Message* message) {
    JspbFormatOptions options;
    options.use_sax_parser = GetParam();
    JspbFormat format(options);
    errors_.clear();
    format.set_error_callback(
        [this](int, int, const std::string& e) { errors_.push_back(e); });
    return format.Parse(text, message);
  }
  bool Parse(const std::string& text) {
    jspb_testing::AllTypes message;
    return Parse(text, &message);
  }

  std::vector<std::string> errors_;
};

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

constexpr int kMillion = 1000000;

TEST_P(JspbFuzzTest, DeepNestingIsRejectedWithoutRecursion) {
  const std::string expected_error =
      GetParam() ? "Reached maximum depth" : "Too many recursions.";
  const std::vector<std::string> texts = {
      // Balanced arrays, as a message and as the value of a scalar field
      // (whose error text prints the value) or of an unknown field.
      absl::StrCat(Repeat("[", kMillion), Repeat("]", kMillion)),
      absl::StrCat("[", Repeat("[", kMillion), Repeat("]", kMillion), "]"),
      absl::StrCat("[1,2,3,", Repeat("[", kMillion), Repeat("]", kMillion),
                   "]"),
      absl::StrCat("[{\"2000\":", Repeat("[", kMillion), Repeat("]", kMillion),
                   "}]"),
      // Unterminated.
      Repeat("[", kMillion),
      Repeat("[null,null,null,", kMillion / 4),
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(Parse(text)) << text.substr(0, 20);
    ASSERT_EQ(errors_.size(), 1u) << text.substr(0, 20);
    EXPECT_EQ(errors_[0], expected_error);
  }
  // Objects nested in objects are not JSPB; the streaming parser stops at the
  // second one, the tree parser before parsing.
  const std::string objects = absl::StrCat("[", Repeat("{\"1\":", kMillion),
                                           "1", Repeat("}", kMillion), "]");
  EXPECT_FALSE(Parse(objects));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], GetParam() ? "Objects must be within an array"
                                   : "Too many recursions.");
  EXPECT_FALSE(Parse(Repeat("{\"1\":", kMillion)));
}

TEST_P(JspbFuzzTest, NestingUpToTheLimitStillReads) {
  // A scalar field given nesting just within the tree parser's bound: the
  // error text prints it, which must be fine.
  const int depth = GetParam() ? 99 : 299;
  EXPECT_FALSE(
      Parse(absl::StrCat("[", Repeat("[", depth), Repeat("]", depth), "]")));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].substr(0, 17), "Invalid integer'[");
}

// Texts printed from a rich message: the seeds of the mutations.
std::vector<std::string> Seeds() {
  jspb_testing::AllTypes m;
  google::protobuf::TextFormat::ParseFromString(
      R"pb(
        i32: -5
        i64: 9007199254740993
        u64: 18446744073709551615
        d: 0.1
        f: 1e8
        b: true
        str: "a\"b<c"
        byt: "\000\377"
        color: GREEN
        inner {
          a: 1
          children {
            s: "x"
            children { a: 2 }
          }
          child { a: 3 }
        }
        r_i32: [ 1, 2 ]
        r_d: [ 1e300 ]
        r_str: [ "", "q" ]
        r_inner {}
        m_str_i32 { key: "k" value: 1 }
        m_i64_inner {
          key: 5
          value { a: 5 }
        }
        any { type_url: "type.googleapis.com/jspb_testing.M" value: "\010\005" }
        r_color: [ RED ]
        Grp { g: 1 }
        f600: 6
        r_f800: [ 8, 9 ]
        inner900 { s: "nine" }
        [jspb_testing.ext_i32]: 1000
      )pb",
      &m);
  std::vector<std::string> seeds;
  for (bool any_as_jspb : {false, true}) {
    JspbFormatOptions options;
    options.print_any_value_as_jspb = any_as_jspb;
    seeds.push_back(*JspbFormat(options).Serialize(m));
  }
  seeds.push_back("[{\"35\":[{\"1\":\"t/jspb_testing.M\",\"2\":[5]}]}]");
  return seeds;
}

TEST_P(JspbFuzzTest, TruncatedTextsFailCleanly) {
  for (const std::string& seed : Seeds()) {
    ASSERT_TRUE(Parse(seed)) << seed;
    for (size_t length = 0; length < seed.size(); ++length) {
      EXPECT_FALSE(Parse(seed.substr(0, length))) << seed.substr(0, length);
    }
  }
}

TEST_P(JspbFuzzTest, MutatedTextsDoNotCrash) {
  static constexpr char kAlphabet[] =
      "[]{}\",:0123456789-+.eE\\u null truefalse";
  std::mt19937 random(GetParam() ? 11 : 12);
  const std::vector<std::string> seeds = Seeds();
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = seeds[random() % seeds.size()];
    const int edits = 1 + random() % 4;
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t pos = random() % text.size();
      const char c = kAlphabet[random() % (sizeof(kAlphabet) - 1)];
      switch (random() % 3) {
        case 0:
          text[pos] = c;
          break;
        case 1:
          text.insert(text.begin() + pos, c);
          break;
        default:
          text.erase(pos, 1 + random() % 8);
          break;
      }
    }
    if (Parse(text)) ++accepted;
    // Whatever was read can be printed again.
    jspb_testing::AllTypes message;
    Parse(text, &message);
    EXPECT_TRUE(JspbFormat({}).Serialize(message).ok());
  }
  EXPECT_GT(accepted, 0);
}

// Long values dropped anywhere into valid texts: whatever fails, each report
// stays a short line.
TEST_P(JspbFuzzTest, LongValuesKeepReportsShort) {
  std::mt19937 random(GetParam() ? 31 : 32);
  const std::vector<std::string> seeds = Seeds();
  int cut = 0;
  for (int i = 0; i < 300; ++i) {
    std::string text = seeds[random() % seeds.size()];
    const size_t size = 300 + random() % 20000;
    std::string value;
    switch (random() % 5) {
      case 0:
        value = "\"" + std::string(size, 'x') + "\"";
        break;
      case 1:
        value = "\"" + std::string(size, '\x01');
        break;
      case 2:
        value = "[" + Repeat("7,", size / 2) + "7]";
        break;
      case 3:
        value = Repeat("\xC3\xA9", size / 2);
        break;
      default:
        value = "{\"" + std::string(size, '9') + "\":1}";
        break;
    }
    // As an element of some array, where a field's value is read.
    std::vector<size_t> starts;
    for (size_t p = 0; p < text.size(); ++p) {
      if (text[p] == '[' || text[p] == ',') starts.push_back(p + 1);
    }
    text.insert(starts[random() % starts.size()], value + ",");
    jspb_testing::AllTypes message;
    Parse(text, &message);
    for (const std::string& error : errors_) {
      EXPECT_LT(error.size(), 800u) << error.substr(0, 100);
      if (error.find(" bytes)") != std::string::npos) ++cut;
    }
  }
  // Enough of them quoted a long value for this to mean something.
  EXPECT_GT(cut, 30);
}

TEST_P(JspbFuzzTest, RandomBytesDoNotCrash) {
  std::mt19937 random(GetParam() ? 21 : 22);
  for (int i = 0; i < 5000; ++i) {
    std::string text(random() % 64, '\0');
    for (char& c : text) c = static_cast<char>(random());
    if (!text.empty()) text[0] = '[';
    Parse(text);
  }
}

INSTANTIATE_TEST_SUITE_P(BothParsers, JspbFuzzTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Sax" : "Tree";
                         });

}  // namespace
}  // namespace apps::jspb
