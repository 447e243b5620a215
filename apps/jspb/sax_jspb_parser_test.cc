/*
 * Tests the SAX parser on valid trees, on each class of rejected input, on the array depth limit
 * and on duplicate keys. It also calls events directly out of order, checks how long text is
 * shortened in statuses, and checks the CHECK on max_depth.
 */
#include "apps/jspb/sax_jspb_parser.h"

#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace apps::jspb::internal {
namespace {

// The return value of sax_parse is ignored; the outcome is read from GetResult.
absl::StatusOr<json> SaxParse(const std::string& text, int max_depth = 100) {
  SaxJspbParser parser(max_depth);
  json::sax_parse(text, &parser);
  return parser.GetResult();
}

TEST(SaxJspbParserTest, BuildsTheTree) {
  absl::StatusOr<json> tree = SaxParse(
      "[1,[2],{\"3\":4,\"5\":[6]},-7,8.5,\"s\",true,null,"
      "18446744073709551615]");
  ASSERT_TRUE(tree.ok()) << tree.status();
  EXPECT_EQ(*tree,
            json::parse("[1,[2],{\"3\":4,\"5\":[6]},-7,8.5,\"s\",true,null,"
                        "18446744073709551615]"));
  // The largest uint64 arrives through number_unsigned and stays an unsigned number in the tree.
  EXPECT_TRUE((*tree)[8].is_number_unsigned());
}

TEST(SaxJspbParserTest, Errors) {
  struct Case {
    std::string text;
    absl::StatusCode code;
    std::string message;  // Prefix for syntax errors.
  };
  // true is quoted as '1' because boolean() passes "1" as its text. Two arrays in a row fail as
  // malformed, because the library reports the trailing text as a syntax error.
  const Case cases[] = {
      {"5", absl::StatusCode::kInvalidArgument,
       "Values cannot appear outside of message: '5'"},
      {"true", absl::StatusCode::kInvalidArgument,
       "Values cannot appear outside of message: '1'"},
      {"1.5", absl::StatusCode::kInvalidArgument,
       "Values cannot appear outside of message: '1.5'"},
      {"{}", absl::StatusCode::kInvalidArgument,
       "Objects must be within an array"},
      {"[{\"a\":{}}]", absl::StatusCode::kInvalidArgument,
       "Objects must be within an array"},
      {"[1] [2]", absl::StatusCode::kInvalidArgument,
       "Malformed input at position "},
      {"[", absl::StatusCode::kInvalidArgument, "Malformed input at position "},
      {"", absl::StatusCode::kInvalidArgument, "Malformed input at position "},
  };
  for (const Case& c : cases) {
    absl::StatusOr<json> tree = SaxParse(c.text);
    EXPECT_EQ(tree.status().code(), c.code) << c.text;
    EXPECT_THAT(std::string(tree.status().message()),
                ::testing::StartsWith(c.message))
        << c.text;
  }
}

TEST(SaxJspbParserTest, DepthLimitCountsArrays) {
  // Three nested arrays reach max_depth 3 exactly; a fourth trips the check.
  EXPECT_TRUE(SaxParse(std::string(3, '[') + std::string(3, ']'), 3).ok());
  absl::StatusOr<json> deep =
      SaxParse(std::string(4, '[') + std::string(4, ']'), 3);
  EXPECT_EQ(deep.status().message(), "Reached maximum depth");
  // Objects do not count.
  EXPECT_TRUE(SaxParse("[{\"1\":[{\"2\":[]}]}]", 3).ok());
}

TEST(SaxJspbParserTest, FirstDuplicateKeyStays) {
  // Repeated keys with scalar values and with array values cover both insertion paths, HandleValue
  // and end_array, and each keeps the first value.
  absl::StatusOr<json> tree =
      SaxParse("[{\"1\":5,\"1\":6,\"2\":[1],\"2\":[2]}]");
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(*tree, json::parse("[{\"1\":5,\"2\":[1]}]"));
}

TEST(SaxJspbParserTest, EventsOutOfOrder) {
  // Events are called directly, so each refusal is reached without the library's own checks.
  SaxJspbParser parser(10);
  std::string key = "k";
  EXPECT_FALSE(parser.key(key));
  EXPECT_EQ(parser.GetResult().status().message(), "Unexpected object key: k");

  SaxJspbParser no_events(10);
  EXPECT_EQ(no_events.GetResult().status().message(), "No JSPB message parsed");

  SaxJspbParser end_object(10);
  EXPECT_FALSE(end_object.end_object());
  EXPECT_EQ(end_object.GetResult().status().message(),
            "Unexpected end of object");

  SaxJspbParser end_array(10);
  EXPECT_FALSE(end_array.end_array());
  EXPECT_EQ(end_array.GetResult().status().message(),
            "Unexpected end of array");

  SaxJspbParser array_for_key(10);
  ASSERT_TRUE(array_for_key.start_array(0));
  ASSERT_TRUE(array_for_key.start_object(0));
  // With an object on top a key is awaited, so a new array is refused.
  EXPECT_FALSE(array_for_key.start_array(0));
  EXPECT_EQ(array_for_key.GetResult().status().message(),
            "Unexpected start of message while waiting for object key");

  SaxJspbParser second(10);
  ASSERT_TRUE(second.start_array(0));
  ASSERT_TRUE(second.end_array());
  // Once the first array closes the result is set, so a second top-level array is refused.
  EXPECT_FALSE(second.start_array(0));
  EXPECT_EQ(second.GetResult().status().message(),
            "Unexpected start of new message after completion");

  SaxJspbParser binary(10);
  json::binary_t bytes;
  // binary() refuses without recording a status.
  EXPECT_FALSE(binary.binary(bytes));
}

// Statuses that quote the text keep at most 256 bytes of it and its length;
// the rest of the message and the code stay.
TEST(SaxJspbParserTest, LongTextsAreQuotedShort) {
  const std::string text(100000, 'a');
  const std::string cut = text.substr(0, 256) + "\xE2\x80\xA6(";
  struct Case {
    std::string text;
    std::string prefix;
    std::string quoted;
  };
  // In the malformed cases the quoted token begins with the opening quote, so 255 bytes of text
  // follow it and the length counts the quote: 100000 + 1 = 100001.
  const Case cases[] = {
      {"\"" + text + "\"", "Values cannot appear outside of message: '",
       cut + "100000 bytes)'"},
      {"[\"" + text, "Malformed input at position 100003: ",
       "missing closing quote; last read: '\"" + text.substr(0, 255) +
           "\xE2\x80\xA6(100001 bytes)'"},
      {"[\"" + text + "\x01\"]", "Malformed input at position 100003: ",
       "must be escaped to \\u0001; last read: '\"" + text.substr(0, 255) +
           "\xE2\x80\xA6(100009 bytes)'"},
      // A short token stays whole.
      {"[\"ab\x01\"]",
       "Malformed input at position 5: ", "last read: '\"ab<U+0001>'"},
  };
  // Every message stays under 600 bytes although the text is 100000 bytes long.
  for (const Case& c : cases) {
    absl::StatusOr<json> tree = SaxParse(c.text);
    EXPECT_EQ(tree.status().code(), absl::StatusCode::kInvalidArgument);
    const std::string message(tree.status().message());
    EXPECT_THAT(message, ::testing::StartsWith(c.prefix));
    EXPECT_THAT(message, ::testing::EndsWith(c.quoted));
    EXPECT_LT(message.size(), 600u);
  }

  SaxJspbParser parser(10);
  std::string key = text;
  // A key with no object open is refused, and the key is shortened the same way.
  EXPECT_FALSE(parser.key(key));
  EXPECT_EQ(parser.GetResult().status().message(),
            "Unexpected object key: " + cut + "100000 bytes)");
}

TEST(SaxJspbParserDeathTest, DepthMustBePositive) {
  // A max_depth of 0 fails the constructor's CHECK, whose text the death test matches.
  EXPECT_DEATH(SaxJspbParser(0), "max_depth_ >= 1");
}

}  // namespace
}  // namespace apps::jspb::internal
