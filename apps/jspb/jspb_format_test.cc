/*
 * Tests the JSPB text that `JspbFormat` prints, and a round trip through `Parse`, by comparing
 * exact output strings. Each message prints as a JSON array with one slot per field number; gaps
 * are nulls, and high numbers and extensions go into a trailing object keyed by number. The tests
 * cover 64-bit quoting, floating-point texts, escaping, map order, `Any` payloads in two forms,
 * stream output, the default format built from flags and the environment, and nesting depth.
 * Several expected texts are built independently, from `EscapeJsonString`, `Base64Escape` or entry
 * messages printed alone. `FlagSaver` resets the flags the default-format tests change.
 */
#include "apps/jspb/jspb_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "apps/jspb/jspb_format_flags.h"
#include "apps/jspb/jspb_text.h"
#include "apps/jspb/testdata/jspb_test.pb.h"
#include "apps/jspb/testdata/jspb_test3.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/dynamic_message.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "gtest/gtest.h"

namespace apps::jspb {
namespace {

using ::jspb_testing::AllTypes;
using ::jspb_testing::Inner;
using ::jspb_testing::M;
using ::jspb_testing::Small;
using ::testing::HasSubstr;

// 2^53 = 9007199254740992, the first integer past the range of integers a double holds exactly;
// the quoting cases test both sides of it.
constexpr int64_t k2p53 = int64_t{1} << 53;

// A failed print is recorded as a test failure and yields "<failed>", so the comparison that
// follows fails with a readable text instead of reading an error status.
std::string Print(const google::protobuf::Message& message,
                  JspbFormatOptions options = {}) {
  JspbFormat format(options);
  absl::StatusOr<std::string> text = format.Serialize(message);
  EXPECT_TRUE(text.ok()) << text.status();
  return text.ok() ? *text : "<failed>";
}

// Turns on only `serialize_unsafe_64bit_ints_as_strings`; in the cases below this quotes 64-bit
// values whose magnitude is 2^53 or more.
JspbFormatOptions UnsafeQuoting() {
  JspbFormatOptions options;
  options.serialize_unsafe_64bit_ints_as_strings = true;
  return options;
}

// Unset fields print nothing, and trailing ones leave no nulls, so an empty message is "[]". A
// field keeps its slot: clearing f1 turns its slot into null because f3 still sits at index 2.
TEST(JspbPrintTest, PositionsNullsAndSparseObject) {
  Small m;
  EXPECT_EQ(Print(m), "[]");
  m.set_f1(7);
  m.set_f3(9);
  EXPECT_EQ(Print(m), "[7,null,9]");
  m.clear_f1();
  EXPECT_EQ(Print(m), "[null,null,9]");

  // High-numbered fields go into one trailing object in number order. When no slot field is set,
  // the array holds only that object.
  Small sparse;
  sparse.set_f2(4);
  sparse.set_f600(6);
  EXPECT_EQ(Print(sparse), "[null,4,{\"600\":6}]");
  sparse.clear_f2();
  sparse.set_f700(7);
  EXPECT_EQ(Print(sparse), "[{\"600\":6,\"700\":7}]");
}

// The message id takes element 0 even with no field set, and every field after it moves one slot
// right.
TEST(JspbPrintTest, MessageId) {
  jspb_testing::WithId m;
  EXPECT_EQ(Print(m), "[\"x\"]");
  m.set_b(4);
  EXPECT_EQ(Print(m), "[\"x\",null,4]");
  m.set_f600(6);
  EXPECT_EQ(Print(m), "[\"x\",null,4,{\"600\":6}]");
  // An empty id is no id.
  jspb_testing::WithEmptyId empty_id;
  empty_id.set_a(1);
  EXPECT_EQ(Print(empty_id), "[1]");
}

// 499 is the last number with its own slot: 498 nulls, then the value. Number 500 goes into the
// trailing object; `pop_back` drops the closing bracket so the object can be added as the last
// element.
TEST(JspbPrintTest, Field499IsPositionalAnd500Sparse) {
  AllTypes m;
  m.set_f499(1);
  std::string expected = "[";
  for (int i = 1; i < 499; ++i) expected += "null,";
  expected += "1]";
  EXPECT_EQ(Print(m), expected);
  m.set_f500(2);
  expected.pop_back();
  expected += ",{\"500\":2}]";
  EXPECT_EQ(Print(m), expected);
}

// Scalars print as bare numbers, with uint32 max unsigned. A bool prints as 1, bytes as base64
// text, and an enum by its number.
TEST(JspbPrintTest, ScalarTypes) {
  AllTypes m;
  m.set_i32(-1);
  m.set_u32(4294967295u);
  m.set_s32(-2);
  m.set_f32(3);
  m.set_sf32(-4);
  m.set_b(true);
  m.set_str("s");
  m.set_byt(std::string("\x00\xff", 2));
  m.set_color(jspb_testing::GREEN);
  EXPECT_EQ(Print(m),
            "[-1,null,4294967295,null,-2,null,3,null,-4,null,null,null,1,"
            "\"s\",\"AP8=\",2]");
}

// Each case sets one field and prints it twice, with unsafe quoting off and then on. Without a
// per-field jstype the option and the magnitude decide: 2^53 and -2^53 are quoted, ±(2^53-1) are
// not. `JS_STRING` and jspb `STRING` always quote; jspb `INT52` wins over `JS_STRING` and falls
// back to the magnitude rule.
TEST(JspbPrintTest, SixtyFourBitQuoting) {
  struct Case {
    const char* name;
    // A plain function pointer: each captureless lambda in the table converts to it.
    void (*set)(AllTypes*);
    const char* safe_text;    // Unsafe quoting off.
    const char* unsafe_text;  // Unsafe quoting on.
  };
  const Case cases[] = {
      {"2^53", [](AllTypes* m) { m->set_i64(k2p53); }, "9007199254740992",
       "\"9007199254740992\""},
      {"2^53-1", [](AllTypes* m) { m->set_i64(k2p53 - 1); }, "9007199254740991",
       "9007199254740991"},
      {"-2^53", [](AllTypes* m) { m->set_i64(-k2p53); }, "-9007199254740992",
       "\"-9007199254740992\""},
      {"-(2^53-1)", [](AllTypes* m) { m->set_i64(-(k2p53 - 1)); },
       "-9007199254740991", "-9007199254740991"},
      {"uint64 max", [](AllTypes* m) { m->set_u64(~uint64_t{0}); },
       "18446744073709551615", "\"18446744073709551615\""},
      {"sint64", [](AllTypes* m) { m->set_s64(k2p53); }, "9007199254740992",
       "\"9007199254740992\""},
      {"fixed64", [](AllTypes* m) { m->set_f64(k2p53); }, "9007199254740992",
       "\"9007199254740992\""},
      {"jstype JS_STRING", [](AllTypes* m) { m->set_i64_js_string(5); },
       "\"5\"", "\"5\""},
      {"jspb.jstype STRING", [](AllTypes* m) { m->set_i64_jspb_string(5); },
       "\"5\"", "\"5\""},
      {"jspb.jstype INT52 beats JS_STRING",
       [](AllTypes* m) { m->set_i64_jspb_int52(5); }, "5", "5"},
      {"jspb.jstype INT52 unsafe",
       [](AllTypes* m) { m->set_i64_jspb_int52(k2p53); }, "9007199254740992",
       "\"9007199254740992\""},
      {"GBIGINT", [](AllTypes* m) { m->set_i64_gbigint(k2p53); },
       "9007199254740992", "\"9007199254740992\""},
      {"JS_NUMBER", [](AllTypes* m) { m->set_u64_js_number(k2p53); },
       "9007199254740992", "\"9007199254740992\""},
  };
  // Only the case's field is set, so its text is the last element of the array, right after a
  // comma.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AllTypes m;
    c.set(&m);
    std::string safe = Print(m);
    std::string unsafe = Print(m, UnsafeQuoting());
    // The value is the last element of the array.
    EXPECT_THAT(safe,
                ::testing::EndsWith(std::string(",") + c.safe_text + "]"));
    EXPECT_THAT(unsafe,
                ::testing::EndsWith(std::string(",") + c.unsafe_text + "]"));
  }
  // The field's jstype applies to each element of a repeated field.
  AllTypes repeated;
  repeated.add_r_i64_jspb_string(1);
  repeated.add_r_i64_jspb_string(2);
  EXPECT_THAT(Print(repeated), ::testing::EndsWith(",[\"1\",\"2\"]]"));
}

// The predicate replaces every quoting rule. i64 is quoted although 5 is small, and field 30
// prints bare despite its option. i64 sits at index 1, followed by nulls for numbers 3 to 29.
TEST(JspbPrintTest, PredicateReplacesQuotingRules) {
  AllTypes m;
  m.set_i64(5);
  m.set_i64_jspb_string(6);
  JspbFormat format({});
  format.set_int64_quote_predicate(
      [](const google::protobuf::FieldDescriptor& field) {
        return field.name() == "i64";
      });
  std::string expected = "[null,\"5\",";
  for (int n = 3; n < 30; ++n) expected += "null,";
  expected += "6]";  // Field 30's jspb.jstype STRING no longer applies.
  EXPECT_EQ(*format.Serialize(m), expected);
}

// As tested: a double prints plainly where that is exact enough and with 17 significant digits
// otherwise (1/3). Exponent forms have at least two exponent digits (1e+20, 1e-05), negative zero
// keeps its sign, and non-finite values become quoted strings.
TEST(JspbPrintTest, FloatingPointTexts) {
  struct Case {
    double d;
    const char* text;
  };
  const Case doubles[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.33333333333333331"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e20, "1e+20"},
      {1e-5, "1e-05"},
      {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "\"Infinity\""},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
      {std::nan(""), "\"NaN\""},
  };
  for (const Case& c : doubles) {
    AllTypes m;
    m.set_d(c.d);
    EXPECT_THAT(Print(m), ::testing::EndsWith(std::string(",") + c.text + "]"))
        << c.text;
  }
  struct FloatCase {
    float f;
    const char* text;
  };
  // Floats show at most eight significant digits: 123456789 rounds to 1.2345679e+08, 12345678
  // stays plain, and 1e8 already takes the exponent form.
  const FloatCase floats[] = {
      {0.1f, "0.1"},
      {1e8f, "1e+08"},
      {123456789.0f, "1.2345679e+08"},
      {12345678.0f, "12345678"},
      {0.0001f, "0.0001"},
      {1e-5f, "1e-05"},
      {3.25f, "3.25"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {-2.5e-7f, "-2.5e-07"},
      {std::numeric_limits<float>::infinity(), "\"Infinity\""},
  };
  for (const FloatCase& c : floats) {
    AllTypes m;
    m.set_f(c.f);
    EXPECT_THAT(Print(m), ::testing::EndsWith(std::string(",") + c.text + "]"))
        << c.text;
  }
  // A repeated double mixes bare numbers with a quoted infinity; repeated bools print as 1 and 0.
  AllTypes repeated;
  repeated.add_r_d(1.5);
  repeated.add_r_d(std::numeric_limits<double>::infinity());
  repeated.add_r_b(true);
  repeated.add_r_b(false);
  EXPECT_THAT(Print(repeated),
              ::testing::EndsWith(",[1.5,\"Infinity\"],[1,0]]"));
}

TEST(JspbPrintTest, StringEscaping) {
  AllTypes m;
  m.set_str("a\"b<c\xE2\x80\xA8");
  EXPECT_THAT(Print(m), ::testing::EndsWith(",\"a\\\"b\\u003cc\\u2028\"]"));
  m.set_str(std::string("\t\x01\x7f\\&>\xE2\x80\xA9\xE2\x80\xE2", 12));
  EXPECT_THAT(Print(m),
              ::testing::EndsWith(",\"\\t\\u0001\x7f\\\\\\u0026\\u003e\\u2029"
                                  "\xE2\x80\xE2\"]"));
}

// Long values are written a piece at a time; the text must be the one the
// whole value escapes or encodes to, whatever bytes fall at the cuts.
TEST(JspbPrintTest, LongStringsAndBytesPrintWhole) {
  // Bytes that need escaping, a three-byte sequence escaped as a whole, and invalid UTF-8. Random
  // strings of them put every kind at the piece cuts.
  static constexpr char kBytes[] = {'a',    '"',    '<',    '\n',  '\xE2',
                                    '\x80', '\xA8', '\xC3', '\xFF'};
  // A fixed seed keeps each size's string the same from run to run.
  std::mt19937 random(7);
  // Sizes just below, at and just above `kPieceSize` (4096 input bytes), plus one spanning many
  // pieces and many flushes.
  for (const size_t size : {4095, 4096, 4097, 100000}) {
    std::string value(size, ' ');
    for (char& c : value) c = kBytes[random() % sizeof(kBytes)];
    AllTypes m;
    m.set_str(value);
    m.set_byt(value);
    m.add_r_str(value);
    // From the nulls: str is field 14 and byt field 15 right after it; nulls for 16 to 21 then put
    // r_str at field 22.
    std::string expected = "[";
    for (int n = 1; n < 14; ++n) expected += "null,";
    internal::EscapeJsonString(value, &expected);
    expected += ",\"" + absl::Base64Escape(value) + "\",";
    for (int n = 16; n < 22; ++n) expected += "null,";
    expected += "[";
    internal::EscapeJsonString(value, &expected);
    expected += "]]";
    EXPECT_EQ(Print(m), expected) << size;
  }
}

// Entries print as [key,value] arrays sorted in the key's own type. Strings sort bytewise ("10"
// before "2"), signed keys numerically with negatives first, bools as 0 then 1, and uint64 max
// unsigned after 1.
TEST(JspbPrintTest, MapsAreOrderedByKey) {
  AllTypes m;
  (*m.mutable_m_str_i32())["b"] = 2;
  (*m.mutable_m_str_i32())["a"] = 1;
  (*m.mutable_m_str_i32())["ab"] = 3;
  EXPECT_THAT(Print(m),
              ::testing::EndsWith(",[[\"a\",1],[\"ab\",3],[\"b\",2]]]"));

  AllTypes ints;
  (*ints.mutable_m_i32_str())[10] = "x";
  (*ints.mutable_m_i32_str())[2] = "y";
  (*ints.mutable_m_i32_str())[-1] = "z";
  EXPECT_THAT(Print(ints),
              ::testing::EndsWith(",[[-1,\"z\"],[2,\"y\"],[10,\"x\"]]]"));

  AllTypes strings;
  (*strings.mutable_m_str_i32())["2"] = 2;
  (*strings.mutable_m_str_i32())["10"] = 10;
  EXPECT_THAT(Print(strings), ::testing::EndsWith(",[[\"10\",10],[\"2\",2]]]"));

  AllTypes bools;
  (*bools.mutable_m_bool())[true] = 1;
  (*bools.mutable_m_bool())[false] = 0;
  EXPECT_THAT(Print(bools), ::testing::EndsWith(",[[0,0],[1,1]]]"));

  AllTypes unsigned_keys;
  (*unsigned_keys.mutable_m_u64())[~uint64_t{0}] = "max";
  (*unsigned_keys.mutable_m_u64())[1] = "one";
  EXPECT_THAT(
      Print(unsigned_keys),
      ::testing::EndsWith(",[[1,\"one\"],[18446744073709551615,\"max\"]]]"));
}

// The text maps printed with before they were read without a repeated-field
// view: the entries of that view, stably sorted by key, each printed as a
// message. Reading the view creates it, so call this after printing.
std::string EntriesAsMessages(const JspbFormat& format,
                              const google::protobuf::Message& message,
                              const google::protobuf::FieldDescriptor& field) {
  // The map is read through the repeated accessors, one entry message per index.
  const google::protobuf::Reflection& reflection = *message.GetReflection();
  std::vector<const google::protobuf::Message*> entries;
  for (int i = 0; i < reflection.FieldSize(message, &field); ++i) {
    entries.push_back(&reflection.GetRepeatedMessage(message, &field, i));
  }
  const google::protobuf::FieldDescriptor* key =
      field.message_type()->map_key();
  // A stable sort keeps entries with equal keys in their stored order, as printing does for keys
  // repeated through reflection. Protobuf map keys are integers, bools or strings, so the default
  // case compares strings.
  std::stable_sort(entries.begin(), entries.end(), [key](auto* a, auto* b) {
    const google::protobuf::Reflection& r = *a->GetReflection();
    switch (key->cpp_type()) {
      case google::protobuf::FieldDescriptor::CPPTYPE_INT32:
        return r.GetInt32(*a, key) < r.GetInt32(*b, key);
      case google::protobuf::FieldDescriptor::CPPTYPE_INT64:
        return r.GetInt64(*a, key) < r.GetInt64(*b, key);
      case google::protobuf::FieldDescriptor::CPPTYPE_UINT32:
        return r.GetUInt32(*a, key) < r.GetUInt32(*b, key);
      case google::protobuf::FieldDescriptor::CPPTYPE_UINT64:
        return r.GetUInt64(*a, key) < r.GetUInt64(*b, key);
      case google::protobuf::FieldDescriptor::CPPTYPE_BOOL:
        return r.GetBool(*a, key) < r.GetBool(*b, key);
      default:
        return r.GetString(*a, key) < r.GetString(*b, key);
    }
  });
  // A size above 1 means an entry already follows the opening bracket, so a comma is due.
  std::string text = "[";
  for (const google::protobuf::Message* entry : entries) {
    if (text.size() > 1) text += ",";
    // Each entry prints alone with the same format, so options such as unsafe quoting apply to it
    // as they do inside the map.
    text += *format.Serialize(*entry);
  }
  return text + "]";
}

// Maps are printed from the map itself; the text must stay what it was when
// every entry was printed as a message of the entry type.
TEST(JspbPrintTest, MapTextsAreThoseOfTheirEntryMessages) {
  // Keys and values at the edges: empty strings, characters that need escapes, 0 and max uint64,
  // an int64 key below -2^53 (quoted only with unsafe quoting), and nested messages. The proto3
  // maps add an open enum holding 42, infinity and NaN, negative numbers and a uint32 key above
  // 2^31.
  AllTypes all;
  (*all.mutable_m_str_i32())[""] = 0;
  (*all.mutable_m_str_i32())["b"] = 2;
  (*all.mutable_m_str_i32())["a\"<\xE2\x80\xA8"] = -1;
  (*all.mutable_m_i32_str())[0] = "";
  (*all.mutable_m_i32_str())[-5] = "x";
  (*all.mutable_m_i32_str())[7] = "\x01&";
  (*all.mutable_m_bool())[false] = 0;
  (*all.mutable_m_bool())[true] = 3;
  (*all.mutable_m_u64())[0] = "";
  (*all.mutable_m_u64())[~uint64_t{0}] = "max";
  (*all.mutable_m_i64_inner())[0];
  (*all.mutable_m_i64_inner())[-k2p53 - 1].set_a(1);
  (*all.mutable_m_i64_inner())[5].add_children()->set_s("c");
  jspb_testing3::Proto3Maps p3;
  (*p3.mutable_m_str_i32())[""] = 0;
  (*p3.mutable_m_str_i32())["z"] = 9;
  (*p3.mutable_m_i32_msg())[0];
  (*p3.mutable_m_i32_msg())[-1].set_s("s");
  (*p3.mutable_m_bool_color())[false] = jspb_testing3::OPEN_UNSPECIFIED;
  (*p3.mutable_m_bool_color())[true] =
      static_cast<jspb_testing3::OpenColor>(42);
  (*p3.mutable_m_u64_bytes())[0] = "";
  (*p3.mutable_m_u64_bytes())[k2p53 + 1] = std::string("\0\xff", 2);
  (*p3.mutable_m_i64_d())[0] = 0;
  (*p3.mutable_m_i64_d())[1] = std::numeric_limits<double>::infinity();
  (*p3.mutable_m_i64_d())[2] = std::nan("");
  (*p3.mutable_m_i64_d())[3] = -0.5;
  (*p3.mutable_m_f32_f())[0] = 0;
  (*p3.mutable_m_f32_f())[4000000000u] = 1.1f;

  // Messages from this factory are built from the descriptor alone, so map printing is checked on
  // generated and dynamic storage alike.
  google::protobuf::DynamicMessageFactory factory;
  for (const google::protobuf::Message* filled :
       {static_cast<const google::protobuf::Message*>(&all),
        static_cast<const google::protobuf::Message*>(&p3)}) {
    const google::protobuf::Descriptor& type = *filled->GetDescriptor();
    for (int i = 0; i < type.field_count(); ++i) {
      const google::protobuf::FieldDescriptor& field = *type.field(i);
      if (!field.is_map()) continue;
      for (const bool dynamic : {false, true}) {
        for (const bool unsafe : {false, true}) {
          SCOPED_TRACE(field.full_name() + (dynamic ? " dynamic" : "") +
                       (unsafe ? " unsafe" : ""));
          // Only this field, as the generated or the dynamic type.
          std::unique_ptr<google::protobuf::Message> message(
              dynamic ? factory.GetPrototype(&type)->New() : filled->New());
          // A binary round trip copies every field; all but the map under test are cleared, so the
          // expected text is one null per lower field number followed by the entries.
          ASSERT_TRUE(message->ParseFromString(filled->SerializeAsString()));
          for (int j = 0; j < type.field_count(); ++j) {
            if (j != i) {
              message->GetReflection()->ClearField(message.get(),
                                                   type.field(j));
            }
          }
          JspbFormatOptions options;
          options.serialize_unsafe_64bit_ints_as_strings = unsafe;
          JspbFormat format(options);
          const std::string text = *format.Serialize(*message);
          std::string expected = "[";
          for (int n = 1; n < field.number(); ++n) expected += "null,";
          expected += EntriesAsMessages(format, *message, field) + "]";
          EXPECT_EQ(text, expected);
          // Now that the view exists (and so in a message whose entries
          // were added through it), printing goes through it: same text.
          EXPECT_EQ(*format.Serialize(*message), expected);
        }
      }
    }
  }
}

// Entries added through reflection live in the repeated-field view, where a
// key may repeat; the text keeps every one of them, in the order given.
TEST(JspbPrintTest, MapEntriesAddedThroughReflectionKeepTheirOrder) {
  // Entries added through `AddMessage` may repeat key 2. Both are printed: sorted by key, with
  // equal keys in the order added, so "first" comes before "second".
  AllTypes m;
  const google::protobuf::FieldDescriptor* field =
      AllTypes::descriptor()->FindFieldByName("m_i32_str");
  const google::protobuf::Reflection& reflection = *m.GetReflection();
  for (const auto& [key, value] : std::vector<std::pair<int, std::string>>{
           {2, "first"}, {1, "one"}, {2, "second"}}) {
    google::protobuf::Message* entry = reflection.AddMessage(&m, field);
    entry->GetReflection()->SetInt32(entry, field->message_type()->map_key(),
                                     key);
    entry->GetReflection()->SetString(entry, field->message_type()->map_value(),
                                      value);
  }
  EXPECT_THAT(Print(m), ::testing::EndsWith(
                            ",[[1,\"one\"],[2,\"first\"],[2,\"second\"]]]"));
}

// A nested message is a nested array. Repeated messages form an array of arrays, and an empty
// element prints as []. Extensions and high fields share the trailing object in number order: 900,
// then the extension at 1000. inner is field 17, after 16 nulls.
TEST(JspbPrintTest, NestedRepeatedGroupsAndExtensions) {
  AllTypes m;
  m.mutable_inner()->set_a(1);
  m.mutable_inner()->add_children()->set_s("c");
  m.add_r_inner();
  m.add_r_inner()->set_a(2);
  m.mutable_grp()->set_g(3);
  m.SetExtension(jspb_testing::ext_i32, 9);
  m.mutable_inner900()->set_a(4);
  std::string text = Print(m);
  EXPECT_THAT(text, ::testing::StartsWith(
                        "[null,null,null,null,null,null,null,null,null,null,"
                        "null,null,null,null,null,null,[1,[[null,null,\"c\"]]],"
                        "null,null,null,null,null,[[],[2]]"));
  // Group 40 is a message whose field 41 sits at element 40.
  std::string group = ",[";
  for (int i = 0; i < 40; ++i) group += "null,";
  EXPECT_THAT(text, HasSubstr(group + "3],"));
  EXPECT_THAT(text, ::testing::EndsWith(",{\"900\":[4],\"1000\":9}]"));
}

// Asking for a repeated field's mutable list leaves it empty; an empty list prints nothing, like
// an unset field.
TEST(JspbPrintTest, EmptyRepeatedAndUnsetFieldsPrintNothing) {
  AllTypes m;
  m.mutable_r_i32();
  m.mutable_r_d();
  EXPECT_EQ(Print(m), "[]");
}

// Proto3 fields without presence print nothing at zero or empty. Explicit optional and oneof
// members print even when set to 0. An open enum prints an unknown value such as 42 by its number.
TEST(JspbPrintTest, Proto3Presence) {
  jspb_testing3::Proto3 m;
  m.set_a(0);
  m.set_s("");
  EXPECT_EQ(Print(m), "[]");
  m.set_opt(0);
  m.set_choice_i(0);
  EXPECT_EQ(Print(m), "[null,null,null,0,null,null,0]");
  m.set_color(static_cast<jspb_testing3::OpenColor>(42));
  EXPECT_EQ(Print(m), "[null,null,42,0,null,null,0]");
}

// Unknown fields, here a varint under number 5, are dropped from the text.
TEST(JspbPrintTest, UnknownFieldsAreNotPrinted) {
  M m;
  m.set_a(1);
  m.mutable_unknown_fields()->AddVarint(5, 7);
  EXPECT_EQ(Print(m), "[1]");
}

// A stream that hands out tiny buffers and can be told to stop.
class TinyBufferStream : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  // Each `Next` grows `bytes_` by `buffer_size_` and hands out the new tail. `BackUp` trims the
  // unused end, so `bytes_` ends as exactly what was written. After `max_buffers_` buffers, `Next`
  // fails.
  TinyBufferStream(int buffer_size, int max_buffers)
      : buffer_size_(buffer_size), max_buffers_(max_buffers) {}
  bool Next(void** data, int* size) override {
    if (buffers_ == max_buffers_) return false;
    ++buffers_;
    bytes_.resize(bytes_.size() + buffer_size_);
    *data = &bytes_[bytes_.size() - buffer_size_];
    *size = buffer_size_;
    return true;
  }
  void BackUp(int count) override { bytes_.resize(bytes_.size() - count); }
  int64_t ByteCount() const override { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  const int buffer_size_;
  const int max_buffers_;
  int buffers_ = 0;
  std::string bytes_;
};

// 4-byte buffers split the pending text at many places; the bytes must equal the string form
// exactly, and `ByteCount` checks that unused tails were backed up.
TEST(JspbSerializeTest, SmallBuffersGiveTheSameText) {
  AllTypes m;
  m.set_str(std::string(50, 'q'));
  m.add_r_inner()->set_a(5);
  (*m.mutable_m_str_i32())["k"] = 1;
  JspbFormat format({});
  const std::string expected = *format.Serialize(m);
  TinyBufferStream stream(4, 1000);
  ASSERT_TRUE(format.SerializeToStream(m, &stream));
  EXPECT_EQ(stream.bytes(), expected);
  EXPECT_EQ(stream.ByteCount(), static_cast<int64_t>(expected.size()));
}

// Three 4-byte buffers hold 12 bytes, less than the text with its 50-character string. The fourth
// `Next` fails, so `SerializeToStream` returns false with all 12 bytes filled.
TEST(JspbSerializeTest, StreamThatRunsOutFails) {
  AllTypes m;
  m.set_str(std::string(50, 'q'));
  m.set_f600(1);
  JspbFormat format({});
  TinyBufferStream stream(4, 3);
  EXPECT_FALSE(format.SerializeToStream(m, &stream));
  EXPECT_EQ(stream.bytes().size(), 12u);
}

// The text is appended after the string's existing content.
TEST(JspbSerializeTest, SerializeToStringAppends) {
  M m;
  m.set_a(5);
  std::string out = "prefix:";
  ASSERT_TRUE(JspbFormat({}).SerializeToString(m, &out));
  EXPECT_EQ(out, "prefix:[5]");
}

// --- Any ------------------------------------------------------------------

google::protobuf::Any PackedM(int a,
                              const std::string& url = "t/jspb_testing.M") {
  // An `Any` packing an `M` with field a set, under the given type URL. The "no slash" case below
  // shows that a URL with no slash is not resolved.
  M m;
  m.set_a(a);
  google::protobuf::Any any;
  any.set_type_url(url);
  any.set_value(m.SerializeAsString());
  return any;
}

JspbFormatOptions AnyAsJspb() {
  JspbFormatOptions options;
  options.print_any_value_as_jspb = true;
  return options;
}

// The default form prints [type URL, base64 of the value bytes]. With `print_any_value_as_jspb`
// the payload is parsed by its URL and printed as a nested message. A missing URL prints as null,
// and an empty `Any` prints "[]" in either form.
TEST(JspbAnyPrintTest, DefaultAndJspbForms) {
  const google::protobuf::Any any = PackedM(5);
  EXPECT_EQ(Print(any), "[\"t/jspb_testing.M\",\"CAU=\"]");
  EXPECT_EQ(Print(any, AnyAsJspb()), "[\"t/jspb_testing.M\",[5]]");

  google::protobuf::Any value_only;
  value_only.set_value("\x08\x05");
  EXPECT_EQ(Print(value_only), "[null,\"CAU=\"]");
  EXPECT_EQ(Print(google::protobuf::Any(), AnyAsJspb()), "[]");

  AllTypes holder;
  *holder.add_r_any() = any;
  *holder.add_r_any() = PackedM(6);
  EXPECT_THAT(Print(holder, AnyAsJspb()),
              ::testing::EndsWith(
                  ",[[\"t/jspb_testing.M\",[5]],[\"t/jspb_testing.M\",[6]]]]"));
}

// The type URL is escaped like any string.
TEST(JspbAnyPrintTest, TypeUrlIsEscaped) {
  const google::protobuf::Any any = PackedM(5, "a\"</b/jspb_testing.M");
  EXPECT_EQ(Print(any, AnyAsJspb()), "[\"a\\\"\\u003c/b/jspb_testing.M\",[5]]");
}

// In the jspb form, an unknown type, a URL with no slash, value bytes that do not parse, or a
// missing required field fails the whole `Serialize` with kUnknown and a fixed message. The
// default form does not look inside the payload, so the same holder prints.
TEST(JspbAnyPrintTest, UnprintablePayloadFailsTheWholePrint) {
  const JspbFormat format(AnyAsJspb());
  struct Case {
    const char* name;
    google::protobuf::Any any;
  };
  google::protobuf::Any bad_bytes = PackedM(5);
  bad_bytes.set_value("\xff\xff\xff");
  google::protobuf::Any missing_required;
  missing_required.set_type_url("t/jspb_testing.WithRequired");
  const Case cases[] = {
      {"unknown type", PackedM(5, "t/nosuch.T")},
      {"no slash", PackedM(5, "jspb_testing.M")},
      {"bad bytes", bad_bytes},
      {"missing required field", missing_required},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AllTypes holder;
    holder.mutable_inner()->set_a(1);
    *holder.mutable_any() = c.any;
    absl::StatusOr<std::string> text = format.Serialize(holder);
    EXPECT_EQ(text.status().code(), absl::StatusCode::kUnknown);
    EXPECT_EQ(text.status().message(),
              "Serialization failed; see INFO log for details");
    // The default form prints the same message.
    EXPECT_TRUE(JspbFormat({}).Serialize(holder).ok());
  }
}

// --- DefaultJspbFormat ----------------------------------------------------

class FlagSaver {
 public:
  // Sets every flag these tests change to a fixed value when the test ends, even when an assertion
  // returns early.
  ~FlagSaver() {
    absl::SetFlag(&FLAGS_jspb_format_print_any_value_as_jspb, false);
    absl::SetFlag(&FLAGS_jspb_enum_parse_failure_fails_message_parse, true);
    absl::SetFlag(&FLAGS_jspb_enable_sampling_for_b68949432_fix, false);
    absl::SetFlag(&FLAGS_jspb_serialize_unsafe_64bit_ints_as_strings, false);
    absl::SetFlag(&FLAGS_jspb_use_sax_parser, false);
  }
};

// With no flags changed, unsafe quoting is on only when TEST_TMPDIR is set and non-empty;
// max_depth is 100.
TEST(DefaultJspbFormatTest, BuiltInDefaults) {
  const char* tmpdir = std::getenv("TEST_TMPDIR");
  const bool in_test = tmpdir != nullptr && *tmpdir != '\0';
  const JspbFormatOptions options = DefaultJspbFormat().options();
  EXPECT_FALSE(options.print_any_value_as_jspb);
  EXPECT_TRUE(options.enum_parse_failure_fails_message_parse);
  EXPECT_EQ(options.serialize_unsafe_64bit_ints_as_strings, in_test);
  EXPECT_FALSE(options.use_sax_parser);
  EXPECT_EQ(options.max_depth, 100);
}

// The environment is read once per process, so each setting is checked in a
// fresh child process.
TEST(DefaultJspbFormatDeathTest, TestTmpdirTurnsOnUnsafeQuoting) {
  // Each child re-runs the test binary, so it reads the environment for the first time with the
  // value set here; the exit code carries the option back.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* saved = std::getenv("TEST_TMPDIR");
  // Copied because the pointer `getenv` returns may not survive a later `setenv` or `unsetenv`.
  const std::string previous = saved == nullptr ? "" : saved;
  struct Case {
    const char* value;  // nullptr: unset.
    int exit_code;      // 1 when unsafe quoting is on.
  };
  // Set and non-empty turns unsafe quoting on; empty or unset leaves it off.
  for (const Case& c : {Case{"/tmp/jspb", 1}, Case{"", 0}, Case{nullptr, 0}}) {
    if (c.value == nullptr) {
      unsetenv("TEST_TMPDIR");
    } else {
      setenv("TEST_TMPDIR", c.value, 1);
    }
    EXPECT_EXIT(
        std::_Exit(
            DefaultJspbFormat().options().serialize_unsafe_64bit_ints_as_strings
                ? 1
                : 0),
        ::testing::ExitedWithCode(c.exit_code), "")
        << (c.value == nullptr ? "unset" : c.value);
  }
  // Restores the variable as it was before the test.
  if (saved == nullptr) {
    unsetenv("TEST_TMPDIR");
  } else {
    setenv("TEST_TMPDIR", previous.c_str(), 1);
  }
}

// Each flag reaches the options of every format `DefaultJspbFormat` returns after it is set.
TEST(DefaultJspbFormatTest, FlagsFeedTheOptions) {
  FlagSaver saver;
  absl::SetFlag(&FLAGS_jspb_format_print_any_value_as_jspb, true);
  absl::SetFlag(&FLAGS_jspb_serialize_unsafe_64bit_ints_as_strings, true);
  absl::SetFlag(&FLAGS_jspb_use_sax_parser, true);
  absl::SetFlag(&FLAGS_jspb_enum_parse_failure_fails_message_parse, false);
  JspbFormatOptions options = DefaultJspbFormat().options();
  EXPECT_TRUE(options.print_any_value_as_jspb);
  EXPECT_TRUE(options.serialize_unsafe_64bit_ints_as_strings);
  EXPECT_TRUE(options.use_sax_parser);
  EXPECT_FALSE(options.enum_parse_failure_fails_message_parse);

  // Sampling: about one format in a hundred reads enums leniently.
  absl::SetFlag(&FLAGS_jspb_enable_sampling_for_b68949432_fix, true);
  // 5000 formats at about 1% give around 50 lenient ones; the bounds of 10 and 150 leave room for
  // random spread.
  int lenient = 0;
  for (int i = 0; i < 5000; ++i) {
    if (!DefaultJspbFormat().options().enum_parse_failure_fails_message_parse) {
      ++lenient;
    }
  }
  EXPECT_GT(lenient, 10);
  EXPECT_LT(lenient, 150);
}

// Each thread builds its own format per conversion and reads the shared message only. With
// sampling, formats differ in how they read enums, yet the round trip of the string field must
// hold in all of them.
TEST(DefaultJspbFormatTest, ConversionsOnSeveralThreads) {
  FlagSaver saver;
  absl::SetFlag(&FLAGS_jspb_enum_parse_failure_fails_message_parse, false);
  absl::SetFlag(&FLAGS_jspb_enable_sampling_for_b68949432_fix, true);
  AllTypes m;
  m.set_str("shared");
  m.add_r_inner()->set_a(3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&m] {
      for (int i = 0; i < 200; ++i) {
        const JspbFormat format = DefaultJspbFormat();
        absl::StatusOr<std::string> text = format.Serialize(m);
        AllTypes back;
        EXPECT_TRUE(text.ok() && format.Parse(*text, &back));
        EXPECT_EQ(back.str(), "shared");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace apps::jspb

namespace apps::jspb {
namespace {

// Base-128 varint, low seven bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void AppendVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

// The binary form of an AllTypes whose Any field holds an AllTypes whose Any
// field holds ... `levels` deep. Built from the inside out in linear time.
std::string NestedAnyBytes(int levels) {
  // Each level needs the size of everything inside it, so levels are built from the innermost
  // outward while `inner` tracks that size; prefixes are joined outermost first, then the core
  // bytes.
  const std::string url = "t/jspb_testing.AllTypes";
  AllTypes core;
  core.set_i32(1);
  std::string bytes = core.SerializeAsString();
  std::vector<std::string> prefixes;
  size_t inner = bytes.size();
  for (int i = 1; i < levels; ++i) {
    std::string any_tail;  // The Any up to its value's bytes.
    // 0x0A and 0x12 are the tags of `Any`'s fields 1 (type_url) and 2 (value), both
    // length-delimited.
    any_tail.push_back(0x0A);
    AppendVarint(url.size(), &any_tail);
    any_tail += url;
    any_tail.push_back(0x12);
    AppendVarint(inner, &any_tail);
    std::string prefix = "\x9a\x02";  // Field 35, length-delimited.
    AppendVarint(any_tail.size() + inner, &prefix);
    prefix += any_tail;
    // The level just built becomes the contents of the next one out.
    inner += prefix.size();
    prefixes.push_back(std::move(prefix));
  }
  std::string out;
  // The final size is known, so one allocation holds the whole result; serializing real nested
  // messages instead would copy every level again.
  out.reserve(inner);
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) out += *it;
  return out + bytes;
}

// Three levels print as field 35 (34 nulls before it) holding [URL,[...]] twice, with [1]
// innermost. Fifty levels still print, while 20000 levels fail in the jspb form. The default form
// prints the outer payload as base64 and never descends.
TEST(JspbAnyPrintTest, NestedPayloadsAreBounded) {
  const JspbFormat format(AnyAsJspb());
  AllTypes shallow;
  ASSERT_TRUE(shallow.ParseFromString(NestedAnyBytes(3)));
  std::string nulls;
  for (int i = 1; i < 35; ++i) nulls += "null,";
  EXPECT_EQ(*format.Serialize(shallow),
            "[" + nulls + "[\"t/jspb_testing.AllTypes\",[" + nulls +
                "[\"t/jspb_testing.AllTypes\",[1]]]]]");
  AllTypes fine;
  ASSERT_TRUE(fine.ParseFromString(NestedAnyBytes(50)));
  EXPECT_TRUE(format.Serialize(fine).ok());
  // Bounded only by the bytes, this would recurse until the stack overflows.
  AllTypes hostile;
  ASSERT_TRUE(hostile.ParseFromString(NestedAnyBytes(20000)));
  EXPECT_EQ(format.Serialize(hostile).status().code(),
            absl::StatusCode::kUnknown);
  EXPECT_TRUE(JspbFormat({}).Serialize(hostile).ok());
}

}  // namespace
}  // namespace apps::jspb
