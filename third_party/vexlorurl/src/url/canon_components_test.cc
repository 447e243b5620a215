/*
 * Checks each component canonicalizer by running it after a two-byte prefix and comparing three
 * things: the appended text, the bytes of the range it recorded, and its returned validity.
 * `RunWriter` and `Slice` turn the output and the range into strings, and each function gets a
 * table of inputs with expected text and validity. Absent inputs are tested separately with
 * pre-seeded output ranges, so a missing reset would show. The last test uses a small fixed output
 * with a growth limit to check that truncated components never come back valid.
 */
#include "third_party/vexlorurl/src/url/canon_components.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "third_party/vexlorurl/src/url/canon_output.h"

namespace url {
namespace {

// `range` is in whole-output offsets, the prefix included. `valid` starts false so a writer that
// never reports cannot pass by default.
struct Written {
  std::string text;       // Everything appended, delimiters included.
  std::string component;  // The recorded range's bytes.
  TextRange range;
  bool valid = false;
};

TextRange Whole(const std::string& s) {
  return TextRange(0, static_cast<int32_t>(s.size()));
}

// An absent range prints as "<absent>", so the tables can tell absent from present-but-empty "".
std::string Slice(const std::string& s, const TextRange& r) {
  if (!r.is_present()) return "<absent>";
  return s.substr(static_cast<size_t>(r.begin), static_cast<size_t>(r.len));
}

// Runs `write(source, range, output, out_range)` after a prefix, so that
// recorded offsets are checked to be relative to the whole output.
template <typename Fn>
Written RunWriter(const std::string& source, const TextRange& range, Fn write) {
  std::string out = "xy";
  StdStringCanonOutput output(&out);
  Written w;
  w.valid = write(source.data(), range, &output, &w.range);
  output.Finish();
  // `text` drops the two prefix bytes while `component` slices the full string, because recorded
  // offsets count the prefix.
  w.text = out.substr(2);
  w.component = Slice(out, w.range);
  return w;
}

struct Case {
  std::string input;
  std::string expected;
  bool valid;
};

// ---------------------------------------------------------------- scheme

TEST(WriteSchemeTest, CanonicalFormAndValidity) {
  // "1abc" escapes its leading digit as %31 since the first byte must be a letter. A trailing 0xFF
  // byte becomes the escaped replacement character.
  const Case cases[] = {
      {"HtTp", "http:", true},
      {"a+b-c.d9", "a+b-c.d9:", true},
      {"1abc", "%31abc:", false},
      {"a%b", "a%b:", false},
      {"a b", "a%20b:", false},
      {"h\xC3\xA9", "h%C3%A9:", false},
      {"h\xFF", "h%EF%BF%BD:", false},
      {std::string("a\0b", 3), "a%00b:", false},
  };
  for (const Case& c : cases) {
    const Written w = RunWriter(c.input, Whole(c.input), WriteScheme);
    EXPECT_EQ(w.text, c.expected) << c.input;
    EXPECT_EQ(w.valid, c.valid) << c.input;
    // The recorded range must be the whole text except its final ':'.
    EXPECT_EQ(w.component + ":", w.text)
        << "range excludes only the ':' for " << c.input;
  }
}

TEST(WriteSchemeTest, AbsentOrEmptySchemeWritesOnlyColonAndIsInvalid) {
  // Both the absent range and the empty one give an empty range at offset 2, right after "xy".
  for (const TextRange& range : {TextRange(), TextRange(0, 0)}) {
    const Written w = RunWriter("http", range, WriteScheme);
    EXPECT_EQ(w.text, ":");
    EXPECT_FALSE(w.valid);
    EXPECT_EQ(w.range, TextRange(2, 0));
  }
}

// ---------------------------------------------------------------- user info

struct UserInfoCase {
  const char* username;  // null: absent
  const char* password;  // null: absent
  std::string expected;
  std::string expected_username;
  std::string expected_password;
};

TEST(WriteUserInfoTest, EscapesAndDelimiters) {
  // A null and an empty username give the same text. In both, the username range is present and
  // empty once a password exists, and both parts empty produce no text at all.
  const UserInfoCase cases[] = {
      {"us er", "p@ss", "us%20er:p%40ss@", "us%20er", "p%40ss"},
      {"", "x", ":x@", "", "x"},
      {nullptr, "x", ":x@", "", "x"},
      {"u", "", "u@", "u", "<absent>"},
      {"u", nullptr, "u@", "u", "<absent>"},
      {"", "", "", "<absent>", "<absent>"},
      {nullptr, nullptr, "", "<absent>", "<absent>"},
      {"a:b%41~", "\xC3\xA9\xFF", "a%3Ab%41~:%C3%A9%EF%BF%BD@", "a%3Ab%41~",
       "%C3%A9%EF%BF%BD"},
  };
  for (const UserInfoCase& c : cases) {
    const std::string user = c.username ? c.username : "";
    const std::string pass = c.password ? c.password : "";
    const TextRange user_range = c.username ? Whole(user) : TextRange();
    const TextRange pass_range = c.password ? Whole(pass) : TextRange();
    std::string out = "xy";
    StdStringCanonOutput output(&out);
    // Both ranges are seeded with nonsense so the test catches a writer that leaves them untouched
    // instead of setting or resetting them.
    TextRange out_user(5, 5), out_pass(5, 5);
    EXPECT_TRUE(WriteUserInfo(user.data(), user_range, pass.data(), pass_range,
                              &output, &out_user, &out_pass));
    output.Finish();
    EXPECT_EQ(out.substr(2), c.expected);
    EXPECT_EQ(Slice(out, out_user), c.expected_username);
    EXPECT_EQ(Slice(out, out_pass), c.expected_password);
  }
}

// ---------------------------------------------------------------- port

TEST(WritePortTest, DefaultPortLeadingZerosAndRange) {
  struct PortCase {
    std::string input;
    int32_t default_port;
    std::string expected;
    bool valid;
  };
  // "080", "00080" and "000" show that leading zeros are dropped before comparing with the
  // default. 65536, "-1", "8a" and "8 0" are all invalid yet still written. An empty port writes
  // nothing.
  const PortCase cases[] = {
      {"80", 80, "", true},
      {"080", 80, "", true},
      {"00080", 80, "", true},
      {"8080", 80, ":8080", true},
      {"00080", -1, ":80", true},
      {"0", -1, ":0", true},
      {"000", 80, ":0", true},
      {"65535", 80, ":65535", true},
      {"65536", 80, ":65536", false},
      {"123456", 80, ":123456", false},
      {"8a", 80, ":8a", false},
      {"-1", 80, ":-1", false},
      {"8 0", 80, ":8%200", false},
      {"\xC3\xA9", 80, ":%C3%A9", false},
      {"", 80, "", true},
  };
  for (const PortCase& c : cases) {
    const Written w =
        RunWriter(c.input, Whole(c.input),
                  [&](const char* s, const TextRange& r, CanonOutputT<char>* o,
                      TextRange* out) {
                    return WritePort(s, r, c.default_port, o, out);
                  });
    EXPECT_EQ(w.text, c.expected) << c.input;
    EXPECT_EQ(w.valid, c.valid) << c.input;
    // When nothing is written the range must be absent; otherwise it must exclude the ':'.
    if (c.expected.empty()) {
      EXPECT_FALSE(w.range.is_present()) << c.input;
    } else {
      EXPECT_EQ(":" + w.component, w.text) << c.input;
    }
  }
}

TEST(WritePortTest, AbsentPortWritesNothing) {
  const Written w =
      RunWriter("80", TextRange(),
                [](const char* s, const TextRange& r, CanonOutputT<char>* o,
                   TextRange* out) { return WritePort(s, r, 80, o, out); });
  EXPECT_TRUE(w.valid);
  EXPECT_EQ(w.text, "");
  EXPECT_FALSE(w.range.is_present());
}

// ---------------------------------------------------------------- query

TEST(WriteQueryTest, EscapesUnsafeBytesAndNonAscii) {
  // "%41%zz" shows existing '%' bytes pass through unchecked. The split literal keeps 'A' out of
  // the `\x82` escape, giving a truncated sequence followed by a plain letter.
  const std::pair<std::string, std::string> cases[] = {
      {"a b'c", "?a%20b%27c"},
      {"\xFF", "?%EF%BF%BD"},
      {"a?b/c", "?a?b/c"},
      {"\"#<>", "?%22%23%3C%3E"},
      {"%41%zz", "?%41%zz"},
      {"\xC3\xA9 x", "?%C3%A9%20x"},
      {"\xE2\x82"
       "A",
       "?%EF%BF%BDA"},
      {std::string("\0\x7F\t", 3), "?%00%7F%09"},
      {"", "?"},
  };
  for (const auto& [input, expected] : cases) {
    const Written w = RunWriter(input, Whole(input),
                                [](const char* s, const TextRange& r,
                                   CanonOutputT<char>* o, TextRange* out) {
                                  // `WriteQuery` has no result, so the lambda reports true to fit
                                  // `RunWriter`.
                                  WriteQuery(s, r, o, out);
                                  return true;
                                });
    EXPECT_EQ(w.text, expected) << input;
    EXPECT_EQ("?" + w.component, w.text) << input;
  }
}

TEST(WriteQueryTest, AbsentQueryWritesNothing) {
  std::string out;
  StdStringCanonOutput output(&out);
  // Seeded so the test shows that an absent query resets the range rather than leaving it.
  TextRange range(3, 3);
  WriteQuery("q", TextRange(), &output, &range);
  output.Finish();
  EXPECT_EQ(out, "");
  EXPECT_FALSE(range.is_present());
}

// ---------------------------------------------------------------- fragment

TEST(WriteFragmentTest, KeepsSpacesAndRawUtf8) {
  // Unlike the query, the fragment keeps spaces and non-ASCII bytes raw, and does not escape '#',
  // '?', '<' or '>'.
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "#a b"},
      {"\xC3\xA9", "#\xC3\xA9"},
      {"\x01", "#%01"},
      {std::string("a\0b", 3), "#ab"},
      {"\xFF", "#\xEF\xBF\xBD"},
      {"%zz#?<>", "#%zz#?<>"},
      {"", "#"},
  };
  for (const auto& [input, expected] : cases) {
    const Written w = RunWriter(input, Whole(input),
                                [](const char* s, const TextRange& r,
                                   CanonOutputT<char>* o, TextRange* out) {
                                  WriteFragment(s, r, o, out);
                                  return true;
                                });
    EXPECT_EQ(w.text, expected) << input;
    EXPECT_EQ("#" + w.component, w.text) << input;
  }
}

// ---------------------------------------------------------------- opaque part

TEST(WriteOpaquePartTest, CopiesPrintableAndEscapesTheRest) {
  struct OpaqueCase {
    std::string input;
    char separator;
    std::string expected;
    bool valid;
  };
  // A separator of 0 means none is written. A NUL byte is escaped yet stays valid, because only
  // undecodable bytes make the part invalid.
  const OpaqueCase cases[] = {
      {"alert(1) x", 0, "alert(1) x", true},
      {"a\tb", 0, "a%09b", true},
      {"<b>x</b>", 0, "<b>x</b>", true},
      {"q\xC3\xA9", '?', "?q%C3%A9", true},
      {"f\xFF", '#', "#f%EF%BF%BD", false},
      {std::string("\0", 1), 0, "%00", true},
      {"", '?', "?", true},
  };
  for (const OpaqueCase& c : cases) {
    const Written w =
        RunWriter(c.input, Whole(c.input),
                  [&](const char* s, const TextRange& r, CanonOutputT<char>* o,
                      TextRange* out) {
                    return WriteOpaquePart(s, r, c.separator, o, out);
                  });
    EXPECT_EQ(w.text, c.expected) << c.input;
    EXPECT_EQ(w.valid, c.valid) << c.input;
    // The component never includes the separator, so the expectation drops its first byte when a
    // separator was used.
    EXPECT_EQ(w.component, c.separator ? c.expected.substr(1) : c.expected)
        << c.input;
  }
}

TEST(WriteOpaquePartTest, AbsentComponentWritesNoSeparator) {
  // An absent component must not write its separator either.
  const Written w = RunWriter(
      "x", TextRange(),
      [](const char* s, const TextRange& r, CanonOutputT<char>* o,
         TextRange* out) { return WriteOpaquePart(s, r, '?', o, out); });
  EXPECT_TRUE(w.valid);
  EXPECT_EQ(w.text, "");
  EXPECT_FALSE(w.range.is_present());
}

// ---------------------------------------------------------------- overflow

// An output that reached its growth limit holds a truncated component, which
// must never be reported as valid.
TEST(ComponentOverflowTest, TruncatedComponentsAreInvalid) {
  const std::string long_text(200, 'a');
  const TextRange whole = Whole(long_text);
  // A 16-byte output limited to 32 bytes cannot hold 200 bytes of input, so each writer hits the
  // limit.
  auto limited = [](RawCanonOutput<16>* out) {
    out->set_growth_limit_for_testing(32);
  };
  TextRange r1, r2;
  {
    RawCanonOutput<16> out;
    limited(&out);
    EXPECT_FALSE(WriteScheme(long_text.data(), whole, &out, &r1));
    EXPECT_TRUE(out.overflowed());
  }
  {
    RawCanonOutput<16> out;
    limited(&out);
    EXPECT_FALSE(WriteUserInfo(long_text.data(), whole, long_text.data(), whole,
                               &out, &r1, &r2));
  }
  {
    RawCanonOutput<16> out;
    limited(&out);
    EXPECT_FALSE(WriteOpaquePart(long_text.data(), whole, 0, &out, &r1));
  }
  {
    const std::string port = "8080";
    RawCanonOutput<16> out;
    limited(&out);
    // Sixty bytes are appended first because ":8080" alone would fit under the limit.
    out.Append(long_text.data(), 60);
    EXPECT_FALSE(WritePort(port.data(), Whole(port), 80, &out, &r1));
  }
  {
    RawCanonOutput<16> out;
    limited(&out);
    // `WriteQuery` reports nothing, so only the overflow flag can show the truncation.
    WriteQuery(long_text.data(), whole, &out, &r1);
    EXPECT_TRUE(out.overflowed());
  }
}

}  // namespace
}  // namespace url
