// Reading JSPB: one table of cases run through the tree parser and the
// streaming parser, plus the few cases where the two differ.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "apps/jspb/jspb_format.h"
#include "apps/jspb/testdata/jspb_test.pb.h"
#include "apps/jspb/testdata/jspb_test3.pb.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "google/protobuf/any.pb.h"
#include "google/protobuf/text_format.h"
#include "google/protobuf/util/field_comparator.h"
#include "google/protobuf/util/message_differencer.h"
#include "gtest/gtest.h"

namespace apps::jspb {
namespace {

using ::google::protobuf::Message;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// Chooses which parser a table row runs under. Applies compares it with the suite parameter, so
// kTree and kSax rows cover the few behaviours where the two parsers differ, such as a top-level
// value that is not an array.
enum class Parsers { kBoth, kTree, kSax };

// One row of the parse table. The row's text goes through Parse into a fresh message of the
// prototype's type. The return value must equal ok, and the error callback's texts must equal
// errors exactly and in order. An empty expected text means the message must end up with no fields
// set.
struct ParseCase {
  const char* name;
  // Used only through New() to make a fresh, empty message of the right type, so the shared
  // default instances below are never written to.
  const Message* prototype;
  std::string text;
  bool ok;
  // The message after the read, in protobuf text format.
  std::string expected = "";
  // Every reported text, in order.
  std::vector<std::string> errors = {};
  // Defaults to both, so most rows run twice: once in the Tree instance of ParseTableTest and once
  // in the Sax instance.
  Parsers parsers = Parsers::kBoth;
  // When true, the row runs with enum_parse_failure_fails_message_parse off. An unknown value of a
  // closed enum is then dropped and the parse still succeeds, as the "lenient closed unknown" row
  // expects.
  bool lenient_enums = false;
};

// Default instances used as prototypes. For kAll, the At helper below picks a field by its
// position, e.g. position 16 is color and position 17 is inner, as the expected texts of the rows
// show.
const Message* kSmall = &jspb_testing::Small::default_instance();
const Message* kAll = &jspb_testing::AllTypes::default_instance();
const Message* kM = &jspb_testing::M::default_instance();
const Message* kInner = &jspb_testing::Inner::default_instance();
const Message* kWithIdA = &jspb_testing::WithIdA::default_instance();
const Message* kEmptyId = &jspb_testing::WithEmptyId::default_instance();
const Message* kProto3 = &jspb_testing3::Proto3::default_instance();
const Message* kAny = &google::protobuf::Any::default_instance();

// `[` followed by `count` nulls and their commas.
std::string Nulls(int count) {
  // Leaves the array open so the caller can append the next element. Nulls(2) is "[null,null," and
  // whatever follows sits at position 3, which the parsers read as field 3.
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += "null,";
  return text;
}

// A value for AllTypes field `number` (below 500).
std::string At(int number, const std::string& value) {
  // Puts `value` at array position `number`, which is read as that field. At(3, "-1") gives
  // "[null,null,-1]", and the rows expect u32 to come out as 4294967295. `value` may itself
  // contain further elements, or the sparse object, followed by the closing bracket that this
  // helper adds.
  return Nulls(number - 1) + value + "]";
}

// `levels` messages nested through Inner.child (one array per level) or
// Inner.children (two arrays per level).
std::string NestedInner(int levels, bool repeated) {
  // Each outer level opens either three nulls and a fourth element, or a second element holding a
  // list. The innermost "[1]" sets a: 1. With levels = 2 and repeated false, the text is
  // "[null,null,null,[1]]". The loops run levels - 1 times, so the text holds `levels` messages.
  std::string text;
  for (int i = 1; i < levels; ++i)
    text += repeated ? "[null,[" : "[null,null,null,";
  text += "[1]";
  for (int i = 1; i < levels; ++i) text += repeated ? "]]" : "]";
  return text;
}

// The protobuf text form of NestedInner's result. Two levels through child give "child { a: 1 }",
// and the same levels through children give "children { a: 1 }".
std::string NestedInnerExpected(int levels, bool repeated) {
  std::string text;
  for (int i = 1; i < levels; ++i)
    text += repeated ? "children { " : "child { ";
  text += "a: 1";
  for (int i = 1; i < levels; ++i) text += " }";
  return text;
}

// "[1" followed by elements - 1 nulls, then an empty sparse object at position elements + 1.
// PivotText(1023) puts the object at position 1024 and draws kPivotWarning. PivotText(1022) puts
// it at 1023, and that row expects no report.
std::string PivotText(int elements) {
  std::string text = "[1";
  for (int i = 1; i < elements; ++i) text += ",null";
  return text + ",{}]";
}

// Expected word for word, both from the error callback and in the log at warning severity, where
// it follows the parse prefix.
const char kPivotWarning[] =
    "Parsing a message (jspb_testing.M) with a pivot (1024) >= 1024 the "
    "serializer has produced an invalid serialization which may lead to "
    "undefined behavior";

// How a report quotes outside text longer than 256 bytes: `head`, the part
// of it that is kept, then the whole text's length.
std::string Cut(const std::string& head, size_t full_size) {
  // The expected quoting of a long outside value. With a300 in quotes, the whole value is 302
  // bytes, and the kept head is the quote plus 255 letters, 256 bytes. For two-byte characters,
  // the quote plus 127 pairs is 255 bytes, because a 128th pair would reach 257 and the cut must
  // fall where a character starts.
  return head + "\xE2\x80\xA6(" + std::to_string(full_size) + " bytes)";
}

// `count` copies of `piece`.
std::string Times(const std::string& piece, size_t count) {
  // Builds `count` copies with no reserve. Zero copies give an empty string.
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Builds the table anew on every call. Rows are checked in order, each under a SCOPED_TRACE of its
// name, so a failing expectation names its row.
std::vector<ParseCase> Cases() {
  // 300 bytes, so the quoted form is 302 bytes and gets cut. Where a report quotes the value
  // without its JSON quotes (enum names, type urls, sax top-level strings), the head is 256
  // letters of the 300.
  const std::string a300 = std::string(300, 'a');
  // The rows also pin down less obvious rules. A field given both in the array and in the sparse
  // object keeps the sparse value and is reported once per message, with a count of the other
  // duplicates. Enum names are tried first as integers, so a name that resolves still leaves an
  // "Invalid integer" report. Cases where the two parsers differ carry kTree or kSax.
  return {
      // Layout.
      {"positions", kSmall, "[7,null,9]", true, "f1: 7 f3: 9"},
      {"sparse after array", kSmall, "[null,4,{\"600\":6}]", true,
       "f2: 4 f600: 6"},
      {"sparse only", kSmall, "[{\"600\":6,\"700\":7}]", true,
       "f600: 6 f700: 7"},
      {"empty array", kSmall, "[]", true},
      {"white space", kSmall, " \t\n[ 1 ,\r 2 ] ", true, "f1: 1 f2: 2"},
      {"null element skipped", kSmall, "[null,5]", true, "f2: 5"},
      {"unknown positions ignored", kM, "[1,2,3,[4],{\"9\":[]}]", true, "a: 1"},
      {"field in both parts",
       kSmall,
       "[1,{\"1\":2}]",
       true,
       "f1: 2",
       {"message had field number 1 jspb_testing.Small.f1 in both the sparse "
        "object and the array portion."}},
      {"unknown field in both parts",
       kM,
       "[1,5,{\"2\":2}]",
       true,
       "a: 1",
       {"message had field number 2  in both the sparse object and the array "
        "portion."}},
      {"repeated in both parts",
       kAll,
       At(18, "[1],{\"18\":[2]}"),
       true,
       "r_i32: 1 r_i32: 2",
       {"message had field number 18 jspb_testing.AllTypes.r_i32 in both the "
        "sparse object and the array portion."}},
      {"fields in both parts reported once",
       kSmall,
       "[1,null,3,{\"3\":4,\"1\":5,\"2\":6}]",
       true,
       "f1: 5 f2: 6 f3: 4",
       {"message had field number 1 jspb_testing.Small.f1 in both the sparse "
        "object and the array portion. 2 field numbers were given twice."}},
      {"fields in both parts reported per message",
       kInner,
       "[1,[[1,{\"1\":2}],[1,{\"1\":2}]],{\"1\":3}]",
       true,
       "a: 3 children { a: 2 } children { a: 2 }",
       {"message had field number 1 jspb_testing.Inner.a in both the sparse "
        "object and the array portion.",
        "message had field number 1 jspb_testing.Inner.a in both the sparse "
        "object and the array portion.",
        "message had field number 1 jspb_testing.Inner.a in both the sparse "
        "object and the array portion."}},
      {"sparse key not a number", kSmall, "[{\"x\":1}]", false},
      {"sparse key with space and sign", kAll, "[{\" +7 \":1,\"-3\":2}]", true,
       "f32: 1"},
      {"sparse null skipped", kSmall, "[{\"600\":null}]", true},
      {"extension by number", kAll, "[{\"1000\":5,\"1001\":[\"a\",\"b\"]}]",
       true,
       "[jspb_testing.ext_i32]: 5 [jspb_testing.ext_str]: \"a\" "
       "[jspb_testing.ext_str]: \"b\""},
      {"pivot 1024 warns", kM, PivotText(1023), true, "a: 1", {kPivotWarning}},
      {"pivot 1023 is quiet", kM, PivotText(1022), true, "a: 1"},
      // Outside text in a report: at most 256 bytes of it, cut where a
      // character starts, then its length.
      {"long integer text",
       kAll,
       At(1, "\"" + a300 + "\""),
       false,
       "",
       {"Invalid integer'" + Cut("\"" + std::string(255, 'a'), 302) + "'."}},
      {"long integer text cut before a character",
       kAll,
       At(1, "\"" + Times("\xC3\xA9", 200) + "\""),
       false,
       "",
       {"Invalid integer'" + Cut("\"" + Times("\xC3\xA9", 127), 402) + "'."}},
      {"integer text of exactly 256 bytes",
       kAll,
       At(1, "\"" + std::string(254, 'a') + "\""),
       false,
       "",
       {"Invalid integer'\"" + std::string(254, 'a') + "\"'."}},
      {"long array for an integer",
       kAll,
       At(1, "[" + Times("1,", 1000) + "1]"),
       false,
       "",
       {"Invalid integer'" + Cut("[" + Times("1,", 127) + "1", 2003) + "'."}},
      {"long float text",
       kAll,
       At(11, "\"" + a300 + "\""),
       false,
       "",
       {"Invalid float '" + Cut("\"" + std::string(255, 'a'), 302) + "'."}},
      {"long boolean text",
       kAll,
       At(13, "\"" + a300 + "\""),
       false,
       "",
       {"Invalid value for boolean field: '" +
        Cut("\"" + std::string(255, 'a'), 302) +
        "'. Expected one of: 'true', 'false', '1', '0'"}},
      {"long enum name",
       kAll,
       At(16, "\"" + a300 + "\""),
       false,
       "",
       {"Invalid integer'" + Cut("\"" + std::string(255, 'a'), 302) + "'.",
        "Unknown enumeration value of '" + Cut(std::string(256, 'a'), 300) +
            "' for field 'Color'."}},
      {"long message id",
       kWithIdA,
       "[\"" + a300 + "\"]",
       false,
       "",
       {"Unexpected first element: want 'A' but got '" +
        Cut("\"" + std::string(255, 'a'), 302) + "'"}},
      {"long any type url",
       kAny,
       "[\"" + a300 + "\"]",
       false,
       "",
       {"Failed to resolve type url: " + Cut(std::string(256, 'a'), 300)}},
      {"failure keeps earlier fields",
       kSmall,
       "[1,\"x\"]",
       false,
       "f1: 1",
       {"Invalid integer'\"x\"'."}},

      // Message ids.
      {"id matches", kWithIdA, "[\"A\",1]", true, "a: 1"},
      {"id differs",
       kWithIdA,
       "[\"B\",1]",
       false,
       "",
       {"Unexpected first element: want 'A' but got '\"B\"'"}},
      {"id missing",
       kWithIdA,
       "[1]",
       false,
       "",
       {"Failed to extract message id"}},
      {"id with sparse object", kWithIdA, "[\"A\",{\"1\":3}]", true, "a: 3"},
      {"empty id is no id", kEmptyId, "[1]", true, "a: 1"},

      // Not a message.
      {"object", kSmall, "{}", false, "", {}, Parsers::kTree},
      {"number", kSmall, "5", false, "", {}, Parsers::kTree},
      {"string", kSmall, "\"x\"", false, "", {}, Parsers::kTree},
      {"null", kSmall, "null", true, "", {}, Parsers::kTree},
      {"not JSON",
       kSmall,
       "[1,2",
       false,
       "",
       {"Failed to parse input"},
       Parsers::kTree},
      {"empty text",
       kSmall,
       "",
       false,
       "",
       {"Failed to parse input"},
       Parsers::kTree},
      {"sax: number",
       kSmall,
       "5",
       false,
       "",
       {"Values cannot appear outside of message: '5'"},
       Parsers::kSax},
      {"sax: null",
       kSmall,
       "null",
       false,
       "",
       {"Values cannot appear outside of message: ''"},
       Parsers::kSax},
      {"sax: string",
       kSmall,
       "\"x\"",
       false,
       "",
       {"Values cannot appear outside of message: 'x'"},
       Parsers::kSax},
      {"sax: long string",
       kSmall,
       "\"" + a300 + "\"",
       false,
       "",
       {"Values cannot appear outside of message: '" +
        Cut(std::string(256, 'a'), 300) + "'"},
       Parsers::kSax},
      {"sax: object",
       kSmall,
       "{}",
       false,
       "",
       {"Objects must be within an array"},
       Parsers::kSax},
      {"sax: object in object",
       kAll,
       "[{\"18\":{}}]",
       false,
       "",
       {"Objects must be within an array"},
       Parsers::kSax},
      {"message field given a number", kAll, At(17, "5"), false, "inner {}"},

      // Integers.
      {"int32 low bits", kAll, "[4294967297]", true, "i32: 1"},
      {"int32 exponent out of range", kAll, "[1e10]", true},
      {"int32 from string", kAll, "[\"12\"]", true, "i32: 12"},
      {"int32 from padded string", kAll, "[\" -7 \"]", true, "i32: -7"},
      {"int32 from float string", kAll, "[\"1.5e1\"]", true, "i32: 15"},
      {"int32 truncates", kAll, "[2.9]", true, "i32: 2"},
      {"int32 truncates negative", kAll, "[-2.9]", true, "i32: -2"},
      {"int32 boolean", kAll, "[true]", false, "", {"Invalid integer'true'."}},
      {"int32 word",
       kAll,
       "[\"abc\"]",
       false,
       "",
       {"Invalid integer'\"abc\"'."}},
      {"int32 array", kAll, "[[1]]", false, "", {"Invalid integer'[1]'."}},
      // Only decimal text is a number: no hexadecimal, no infinity or NaN.
      {"int32 hex string",
       kAll,
       "[\"0x10\"]",
       false,
       "",
       {"Invalid integer'\"0x10\"'."}},
      {"int64 nan string",
       kAll,
       At(2, "\"nan\""),
       false,
       "",
       {"Invalid integer'\"nan\"'."}},
      {"int64 Infinity string",
       kAll,
       At(2, "\"Infinity\""),
       false,
       "",
       {"Invalid integer'\"Infinity\"'."}},
      {"int32 from fraction string", kAll, "[\" -.5e1 \"]", true, "i32: -5"},
      {"uint32 negative wraps", kAll, At(3, "-1"), true, "u32: 4294967295"},
      {"uint32 -0.5 truncates to 0", kAll, At(3, "-0.5"), true, "u32: 0"},
      {"uint32 2^32 out of range", kAll, At(3, "4294967296.0"), true},
      {"uint32 negative string", kAll, At(3, "\"-1\""), true},
      {"int64 max", kAll, At(2, "9223372036854775807"), true,
       "i64: 9223372036854775807"},
      {"int64 unsigned wraps", kAll, At(2, "18446744073709551615"), true,
       "i64: -1"},
      {"int64 quoted beyond 2^53", kAll, At(2, "\"9007199254740993\""), true,
       "i64: 9007199254740993"},
      {"int64 float out of range", kAll, At(2, "9.3e18"), true},
      {"int64 float in range", kAll, At(2, "-9.2e18"), true,
       "i64: -9200000000000000000"},
      {"sint64", kAll, At(6, "-5"), true, "s64: -5"},
      {"uint64 max", kAll, At(4, "18446744073709551615"), true,
       "u64: 18446744073709551615"},
      {"uint64 negative wraps", kAll, At(4, "-1"), true,
       "u64: 18446744073709551615"},
      {"uint64 2^64 out of range", kAll, At(4, "1.8446744073709552e19"), true},
      {"uint64 quoted", kAll, At(4, "\"18446744073709551615\""), true,
       "u64: 18446744073709551615"},
      {"fixed64 quoted", kAll, At(8, "\"7\""), true, "f64: 7"},

      // Floating point.
      {"double", kAll, At(11, "1.5"), true, "d: 1.5"},
      {"double from integer", kAll, At(11, "-3"), true, "d: -3"},
      {"double from huge unsigned", kAll, At(11, "18446744073709551615"), true,
       "d: 1.8446744073709552e19"},
      {"double Infinity", kAll, At(11, "\"Infinity\""), true, "d: inf"},
      {"double -Infinity", kAll, At(11, "\"-Infinity\""), true, "d: -inf"},
      {"double NaN", kAll, At(11, "\"NaN\""), true, "d: nan"},
      {"double from string", kAll, At(11, "\"2.5\""), true, "d: 2.5"},
      {"double string too large", kAll, At(11, "\"1e400\""), true, "d: inf"},
      {"double boolean",
       kAll,
       At(11, "true"),
       false,
       "",
       {"Invalid float 'true'."}},
      {"double word",
       kAll,
       At(11, "\"x\""),
       false,
       "",
       {"Invalid float '\"x\"'."}},
      {"double hex string",
       kAll,
       At(11, "\"0x1p3\""),
       false,
       "",
       {"Invalid float '\"0x1p3\"'."}},
      {"double lower-case infinity",
       kAll,
       At(11, "\"infinity\""),
       false,
       "",
       {"Invalid float '\"infinity\"'."}},
      {"double lower-case nan",
       kAll,
       At(11, "\"nan\""),
       false,
       "",
       {"Invalid float '\"nan\"'."}},
      {"float beyond range", kAll, At(12, "1e39"), true, "f: inf"},
      {"float beyond negative range", kAll, At(12, "-1e39"), true, "f: -inf"},
      {"float NaN", kAll, At(12, "\"NaN\""), true, "f: nan"},
      {"float from string", kAll, At(12, "\"1.5\""), true, "f: 1.5"},

      // Booleans.
      {"bool true", kAll, At(13, "true"), true, "b: true"},
      {"bool false", kAll, At(13, "false"), true, "b: false"},
      {"bool 1", kAll, At(13, "1"), true, "b: true"},
      {"bool 0", kAll, At(13, "0"), true, "b: false"},
      {"bool empty string", kAll, At(13, "\"\""), true, "b: false"},
      {"bool string true",
       kAll,
       At(13, "\"true\""),
       false,
       "",
       {"Invalid value for boolean field: '\"true\"'. Expected one of: "
        "'true', 'false', '1', '0'"}},
      {"bool 2",
       kAll,
       At(13, "2"),
       false,
       "",
       {"Invalid value for boolean field: '2'. Expected one of: 'true', "
        "'false', '1', '0'"}},
      {"bool 1.0",
       kAll,
       At(13, "1.0"),
       false,
       "",
       {"Invalid value for boolean field: '1.0'. Expected one of: 'true', "
        "'false', '1', '0'"}},

      // Enums, strict.
      {"enum number", kAll, At(16, "2"), true, "color: GREEN"},
      {"enum numeric string", kAll, At(16, "\"1\""), true, "color: RED"},
      {"enum unknown number",
       kAll,
       At(16, "99"),
       false,
       "",
       {"Unknown enumeration value of 99 for field 'Color'."}},
      {"enum name",
       kAll,
       At(16, "\"RED\""),
       true,
       "color: RED",
       {"Invalid integer'\"RED\"'."}},
      {"enum unknown name",
       kAll,
       At(16, "\"BLUE\""),
       false,
       "",
       {"Invalid integer'\"BLUE\"'.",
        "Unknown enumeration value of 'BLUE' for field 'Color'."}},
      {"enum boolean",
       kAll,
       At(16, "true"),
       false,
       "",
       {"Invalid integer'true'.", "Expected an identifier or an integer."}},
      {"enum out of range", kAll, At(16, "1e20"), true},
      {"enum names that look like numbers",
       kAll,
       At(43, "\"inf\""),
       true,
       "numeric: inf",
       {"Invalid integer'\"inf\"'."}},
      {"lenient enum names that look like numbers",
       kAll,
       At(43, "\"Nan\""),
       true,
       "numeric: Nan",
       {"Invalid integer'\"Nan\"'."},
       Parsers::kBoth,
       true},
      {"repeated enum",
       kAll,
       At(37, "[1,\"GREEN\"]"),
       true,
       "r_color: RED r_color: GREEN",
       {"Invalid integer'\"GREEN\"'."}},

      // Enums, lenient.
      {"lenient closed unknown",
       kAll,
       At(16, "99"),
       true,
       "",
       {},
       Parsers::kBoth,
       true},
      {"lenient closed known",
       kAll,
       At(16, "2"),
       true,
       "color: GREEN",
       {},
       Parsers::kBoth,
       true},
      {"lenient open unknown",
       kProto3,
       "[null,null,99]",
       true,
       "color: 99",
       {},
       Parsers::kBoth,
       true},
      {"lenient unknown name",
       kAll,
       At(16, "\"BLUE\""),
       true,
       "",
       {"Invalid integer'\"BLUE\"'."},
       Parsers::kBoth,
       true},
      {"lenient name",
       kProto3,
       "[null,null,\"OPEN_RED\"]",
       true,
       "color: OPEN_RED",
       {"Invalid integer'\"OPEN_RED\"'."},
       Parsers::kBoth,
       true},
      {"lenient boolean",
       kAll,
       At(16, "false"),
       false,
       "",
       {"Invalid integer'false'.", "Expected an identifier or an integer."},
       Parsers::kBoth,
       true},

      // Strings and bytes.
      {"string", kAll, At(14, "\"a\\u2028\\\"\""), true,
       "str: \"a\\342\\200\\250\\\"\""},
      {"string given a number", kAll, At(14, "5"), false},
      {"bytes", kAll, At(15, "\"AP8=\""), true, "byt: \"\\000\\377\""},
      {"bytes without padding", kAll, At(15, "\"AP8\""), true,
       "byt: \"\\000\\377\""},
      {"bytes not base64", kAll, At(15, "\"!!\""), true, "byt: \"\""},
      {"repeated bytes", kAll, At(42, "[\"AA==\",\"!\"]"), true,
       "r_byt: \"\\000\" r_byt: \"\""},

      // Repeated fields and maps.
      {"repeated single value", kAll, At(18, "5"), true, "r_i32: 5"},
      {"repeated from object", kAll, Nulls(17) + "{\"b\":2,\"a\":1},7]", true,
       "r_i32: 1 r_i32: 2 r_i64: 7"},
      {"repeated from object in sparse object",
       kAll,
       "[{\"18\":{\"b\":2,\"a\":1}}]",
       true,
       "r_i32: 1 r_i32: 2",
       {},
       Parsers::kTree},
      {"repeated scalar null",
       kAll,
       At(18, "[null]"),
       false,
       "",
       {"Invalid integer'null'."}},
      {"repeated message null", kAll, At(23, "[null,[1]]"), true,
       "r_inner {} r_inner { a: 1 }"},
      {"repeated doubles", kAll, At(20, "[1.5,\"Infinity\"]"), true,
       "r_d: 1.5 r_d: inf"},
      {"map any order", kAll, At(24, "[[\"b\",2],[\"a\",1]]"), true,
       "m_str_i32 { key: \"a\" value: 1 } m_str_i32 { key: \"b\" value: 2 }"},
      {"map of messages", kAll, At(28, "[[\"-5\",[3]]]"), true,
       "m_i64_inner { key: -5 value { a: 3 } }"},
      {"group", kAll, At(40, Nulls(40) + "3]"), true, "Grp { g: 3 }"},

      // Messages.
      {"message merges",
       kAll,
       At(17, "[1],{\"17\":[null,null,\"s\"]}"),
       true,
       "inner { a: 1 s: \"s\" }",
       {"message had field number 17 jspb_testing.AllTypes.inner in both the "
        "sparse object and the array portion."}},
      {"message null leaves unset", kAll, At(17, "null"), true},
      {"message empty array sets", kAll, At(17, "[]"), true, "inner {}"},
      {"100 levels", kInner, NestedInner(100, false), true,
       NestedInnerExpected(100, false)},
      {"101 levels",
       kInner,
       NestedInner(101, false),
       false,
       // The 101st message exists, empty.
       NestedInnerExpected(101, false)
           .replace(NestedInnerExpected(101, false).find("a: 1"), 4, ""),
       {"Too many recursions."},
       Parsers::kTree},
      {"sax: 101 arrays",
       kInner,
       NestedInner(101, false),
       false,
       "",
       {"Reached maximum depth"},
       Parsers::kSax},
      {"51 levels through repeated fields",
       kInner,
       NestedInner(51, true),
       true,
       NestedInnerExpected(51, true),
       {},
       Parsers::kTree},
      {"sax: 51 levels through repeated fields",
       kInner,
       NestedInner(51, true),
       false,
       "",
       {"Reached maximum depth"},
       Parsers::kSax},
      {"sax: 50 levels through repeated fields",
       kInner,
       NestedInner(50, true),
       true,
       NestedInnerExpected(50, true),
       {},
       Parsers::kSax},

      // Proto3.
      {"proto3 zeros", kProto3, "[0,\"\",0,0,null,false,0]", true,
       "opt: 0 choice_i: 0"},

      // Any.
      {"any base64", kAny, "[\"t/jspb_testing.M\",\"CAU=\"]", true,
       "type_url: \"t/jspb_testing.M\" value: \"\\010\\005\""},
      {"any jspb", kAny, "[\"t/jspb_testing.M\",[5]]", true,
       "type_url: \"type.googleapis.com/jspb_testing.M\" value: "
       "\"\\010\\005\""},
      {"any sparse", kAny, "[{\"1\":\"t/jspb_testing.M\",\"2\":[5]}]", true,
       "type_url: \"type.googleapis.com/jspb_testing.M\" value: "
       "\"\\010\\005\""},
      {"any sparse url only", kAny, "[{\"1\":\"t/jspb_testing.M\"}]", true,
       "type_url: \"t/jspb_testing.M\""},
      {"any in a field", kAll, At(35, "[\"t/jspb_testing.M\",[5]]"), true,
       "any { type_url: \"type.googleapis.com/jspb_testing.M\" value: "
       "\"\\010\\005\" }"},
      {"any unknown type",
       kAny,
       "[\"t/nosuch.T\",\"CAU=\"]",
       false,
       "",
       {"Failed to resolve type url: t/nosuch.T"}},
      {"any url without slash",
       kAny,
       "[\"jspb_testing.M\",\"CAU=\"]",
       false,
       "",
       {"Failed to resolve type url: jspb_testing.M"}},
      {"any bad base64",
       kAny,
       "[\"t/jspb_testing.M\",\"%%\"]",
       false,
       "type_url: \"t/jspb_testing.M\"",
       {"Invalid base64-escaped value in Any"}},
      {"any missing url",
       kAny,
       "[{\"2\":\"CAU=\"}]",
       false,
       "",
       {"Missing type_url in Any"}},
      {"any url twice",
       kAny,
       "[\"t/jspb_testing.M\",{\"1\":\"t/jspb_testing.M\"}]",
       false,
       "type_url: \"t/jspb_testing.M\"",
       {"type_url specified twice in Any"}},
      {"any extra element", kAny, "[\"t/jspb_testing.M\",\"CAU=\",7]", true,
       "type_url: \"t/jspb_testing.M\" value: \"\\010\\005\""},
      {"any null url", kAny, "[null,\"CAU=\"]", false},
      {"any empty", kAny, "[]", true},
      {"any payload not a message", kAny, "[\"t/jspb_testing.M\",5]", false,
       "type_url: \"t/jspb_testing.M\""},
      {"any payload bad field",
       kAny,
       "[\"t/jspb_testing.M\",[true]]",
       false,
       "type_url: \"t/jspb_testing.M\"",
       {"Invalid integer'true'."}},
      // Serialization does not check required fields, so such a payload
      // packs like any other.
      {"any payload missing required", kAny,
       "[\"t/jspb_testing.WithRequired\",[]]", true,
       "type_url: \"type.googleapis.com/jspb_testing.WithRequired\""},
  };
}

// kBoth matches either parser. Otherwise the row runs only when kSax agrees with `sax`: kTree with
// sax false gives (false == false), true, and kTree with sax true gives false.
bool Applies(Parsers parsers, bool sax) {
  return parsers == Parsers::kBoth || (parsers == Parsers::kSax) == sax;
}

// The bool parameter is use_sax_parser: true runs the streaming parser and false the tree parser.
class ParseTableTest : public ::testing::TestWithParam<bool> {};

// Runs every applicable row, checking the return value, the exact error list and the resulting
// message. It continues past a failing row so that one run shows every mismatch.
TEST_P(ParseTableTest, Cases) {
  const bool sax = GetParam();
  for (const ParseCase& c : Cases()) {
    if (!Applies(c.parsers, sax)) continue;
    SCOPED_TRACE(c.name);
    JspbFormatOptions options;
    options.use_sax_parser = sax;
    // Strict enum handling, so an unknown enum value fails the parse, unless the row sets
    // lenient_enums.
    options.enum_parse_failure_fails_message_parse = !c.lenient_enums;
    JspbFormat format(options);
    std::vector<std::string> errors;
    format.set_error_callback(
        [&errors](int line, int column, const std::string& text) {
          EXPECT_EQ(line, 0);
          EXPECT_EQ(column, 0);
          errors.push_back(text);
        });
    // A fresh message for each row, so fields from an earlier row cannot leak into the comparison.
    std::unique_ptr<Message> message(c.prototype->New());
    // The message is compared even when the parse fails. Fields read before the failure stay set,
    // as in the "failure keeps earlier fields" row, which expects f1: 1.
    EXPECT_EQ(format.Parse(c.text, message.get()), c.ok);
    EXPECT_THAT(errors, ElementsAreArray(c.errors));

    std::unique_ptr<Message> expected(c.prototype->New());
    // An empty expected text parses to an empty message. A malformed expected text stops the row
    // here, with that text printed.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.expected,
                                                              expected.get()))
        << c.expected;
    google::protobuf::util::DefaultFieldComparator comparator;
    // Rows such as "double NaN" expect a NaN field, and NaN never equals itself, so without this
    // setting those rows could not pass.
    comparator.set_treat_nan_as_equal(true);
    google::protobuf::util::MessageDifferencer differencer;
    differencer.set_field_comparator(&comparator);
    std::string diff;
    // The differencer writes each difference into diff, which is printed if Compare fails.
    differencer.ReportDifferencesToString(&diff);
    EXPECT_TRUE(differencer.Compare(*expected, *message)) << diff;
  }
}

// Names the two instances Sax and Tree rather than 0 and 1, so failures say which parser was used.
INSTANTIATE_TEST_SUITE_P(BothParsers, ParseTableTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Sax" : "Tree";
                         });

// Runs the same text through both parsers, one after the other, without a suite parameter.
TEST(JspbParseTest, DuplicateSparseKeys) {
  // The tree keeps a repeated key's last occurrence, the streaming parser its
  // first.
  for (bool sax : {false, true}) {
    JspbFormatOptions options;
    options.use_sax_parser = sax;
    jspb_testing::M m;
    // Key "1" appears twice in one sparse object. Both parsers accept this, and only which of 5
    // and 6 ends up in field a differs.
    ASSERT_TRUE(JspbFormat(options).Parse("[{\"1\":5,\"1\":6}]", &m));
    EXPECT_EQ(m.a(), sax ? 5 : 6);
  }
}

// Each text is malformed for the streaming parser: empty, unterminated, a second top-level value,
// trailing characters, or a trailing comma. Each must give exactly one report, which begins with
// the position message.
TEST(JspbParseTest, SaxSyntaxErrors) {
  JspbFormatOptions options;
  options.use_sax_parser = true;
  for (const char* text : {"", "[", "[1,2", "[1] [2]", "[1]x", "[1,]"}) {
    // A new format and a new callback for each text, so each errors list holds only the reports
    // from its own text.
    JspbFormat format(options);
    std::vector<std::string> errors;
    format.set_error_callback(
        [&errors](int, int, const std::string& e) { errors.push_back(e); });
    jspb_testing::M m;
    EXPECT_FALSE(format.Parse(text, &m)) << text;
    ASSERT_EQ(errors.size(), 1u) << text;
    EXPECT_THAT(errors[0], StartsWith("Malformed input at position ")) << text;
  }
}

// Sets f1 in the array part and f600, a field that the rows above give in the sparse object,
// before parsing. It then requires the message to be empty afterwards, whether the parse succeeds
// or fails.
TEST(JspbParseTest, ParseClearsTheMessageFirst) {
  for (const char* text : {"[]", "not json"}) {
    jspb_testing::Small m;
    m.set_f1(1);
    m.set_f600(2);
    JspbFormat format({});
    // An empty callback keeps the failure report for "not json" out of the log.
    format.set_error_callback([](int, int, const std::string&) {});
    // Only "[]" begins with '[', so it is the text expected to succeed. "not json" must fail and
    // still leave the message cleared.
    EXPECT_EQ(format.Parse(text, &m), text[0] == '[');
    EXPECT_EQ(m.ByteSizeLong(), 0u) << text;
  }
}

// Prints a message and reads it back with each parser, then reads hand-written floats near the
// largest finite float.
TEST(JspbParseTest, LargestFloatsSurviveTheirShortestText) {
  // The shortest text of the largest float, 3.4028235e+38, lies just above
  // it; only values that round beyond it become infinite.
  constexpr float kMax = std::numeric_limits<float>::max();
  for (bool sax : {false, true}) {
    JspbFormatOptions options;
    options.use_sax_parser = sax;
    // Declared const: both Serialize and Parse are used on it, and it is shared by the print and
    // the read below.
    const JspbFormat format(options);
    jspb_testing::AllTypes m;
    m.set_f(kMax);
    m.add_r_f(-kMax);
    // The float just below the maximum must also keep its exact value through its printed text.
    m.add_r_f(std::nextafter(kMax, 0.0f));
    const std::string text = *format.Serialize(m);
    jspb_testing::AllTypes back;
    ASSERT_TRUE(format.Parse(text, &back)) << text;
    EXPECT_EQ(back.f(), kMax) << text;
    EXPECT_THAT(back.r_f(), ElementsAreArray(m.r_f())) << text;

    // The two long decimals on either side of the rounding boundary: the first must still read as
    // the maximum, and the second as infinity. The quoted form must read like the bare number.
    const struct {
      const char* value;
      float expected;
    } cases[] = {
        {"3.4028235e+38", kMax},
        {"\"-3.4028235e38\"", -kMax},
        {"3.4028235677973362e+38", kMax},
        {"3.4028235677973366e+38", std::numeric_limits<float>::infinity()},
        {"-3.5e38", -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
      jspb_testing::AllTypes read;
      // Eleven nulls put the value at position 12, the float field f, the same position that
      // At(12, ...) uses in the table.
      ASSERT_TRUE(
          format.Parse(std::string("[") +
                           "null,null,null,null,null,null,null,null,null,"
                           "null,null," +
                           c.value + "]",
                       &read))
          << c.value;
      EXPECT_EQ(read.f(), c.expected) << c.value;
    }
  }
}

// Fills nearly every field kind: 64-bit values beyond 2^53, negative zero, maps with bool and
// uint64 keys, Any, a group, fields at 499 and beyond, and extensions. Each printed form must read
// back equal to the original under every printer option and both parsers.
TEST(JspbParseTest, RoundTripsEveryFieldType) {
  jspb_testing::AllTypes m;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"pb(
        i32: -5
        i64: -9007199254740993
        u32: 4000000000
        u64: 18446744073709551615
        s32: -1
        s64: 9223372036854775807
        f32: 1
        f64: 2
        sf32: -3
        sf64: -4
        d: 0.1
        f: 0.1
        b: true
        str: "h\"<é>"
        byt: "\000\377"
        color: GREEN
        inner {
          a: 1
          children { s: "x" }
          child { a: 2 }
        }
        r_i32: [ 1, -2 ]
        r_i64: [ 3 ]
        r_d: [ 1e300, -0 ]
        r_b: [ false, true ]
        r_str: [ "", "a" ]
        r_inner {}
        r_inner { a: 3 }
        m_str_i32 { key: "k" value: 1 }
        m_i32_str { key: -1 value: "v" }
        m_bool { key: true value: 1 }
        m_u64 { key: 18446744073709551615 value: "m" }
        m_i64_inner {
          key: 5
          value { a: 5 }
        }
        i64_js_string: 9007199254740993
        i64_jspb_string: -1
        i64_jspb_int52: 2
        i64_gbigint: 3
        r_i64_jspb_string: [ 4, 5 ]
        u64_js_number: 6
        any { type_url: "type.googleapis.com/jspb_testing.M" value: "\010\005" }
        r_any { type_url: "x/jspb_testing.Inner" value: "" }
        r_color: [ RED ]
        r_f: [ 3.25, 1e-5 ]
        r_u64: [ 9007199254740993 ]
        Grp { g: 1 }
        r_byt: [ "\001" ]
        f499: 499
        f500: 500
        f600: 600
        f700: 700
        r_f800: [ 8 ]
        inner900 { s: "nine" }
        [jspb_testing.ext_i32]: 1000
        [jspb_testing.ext_str]: "e"
      )pb",
      &m));
  // Four printer settings, each read back by both parsers, make eight parse-and-compare checks.
  for (bool any_as_jspb : {false, true}) {
    for (bool unsafe : {false, true}) {
      JspbFormatOptions options;
      options.print_any_value_as_jspb = any_as_jspb;
      options.serialize_unsafe_64bit_ints_as_strings = unsafe;
      JspbFormat format(options);
      const std::string text = *format.Serialize(m);
      for (bool sax : {false, true}) {
        // Changing options here affects only the JspbFormat built on the next lines. `format` was
        // built from the options as they stood and has already printed `text`.
        options.use_sax_parser = sax;
        jspb_testing::AllTypes back;
        ASSERT_TRUE(JspbFormat(options).Parse(text, &back)) << text;
        // Requires exact equality between the original and the message read back. On failure, the
        // printed text and the message as read are shown.
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(m, back))
            << text << "\n"
            << back.DebugString();
      }
    }
  }
}

// Reports go to the log with the parse prefix; only the pivot text is a
// warning, and the both-parts text has no prefix.
class CapturingSink : public klog::LogSink {
 public:
  // Stores each entry's severity together with its own copy of the text, so the entries can be
  // compared after the parses.
  void Send(const klog::LogEntry& entry) override {
    absl::MutexLock lock(&mutex_);
    entries_.emplace_back(entry.severity, std::string(entry.text));
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding mutex_.
  std::vector<std::pair<absl::LogSeverity, std::string>> entries() {
    absl::MutexLock lock(&mutex_);
    return entries_;
  }

 private:
  // Guards entries_, so Send and entries() never touch the vector at the same time.
  absl::Mutex mutex_;
  std::vector<std::pair<absl::LogSeverity, std::string>> entries_
      ABSL_GUARDED_BY(mutex_);
};

// The report callback gets what the log would, severity and prefix alike,
// and the log and the error callback get nothing then.
TEST(JspbParseTest, ReportsGoToTheLogOrTheReportCallback) {
  // Three parses that produce, in order, one error, one pivot warning and one report of a field
  // given in both parts.
  const auto parse_all = [](const JspbFormat& format) {
    jspb_testing::M m;
    EXPECT_FALSE(format.Parse("[true]", &m));
    EXPECT_TRUE(format.Parse(PivotText(1023), &m));
    jspb_testing::Small small;
    EXPECT_TRUE(format.Parse("[1,{\"1\":2}]", &small));
  };
  using P = std::pair<absl::LogSeverity, std::string>;
  // Only the first two entries carry the parse prefix. The report of a field given in both parts
  // arrives bare and at error severity.
  const std::vector<P> reports = {
      {absl::LogSeverity::kError,
       "protobuf::JspbFormatImpl::Parse: Invalid integer'true'."},
      {absl::LogSeverity::kWarning,
       std::string("protobuf::JspbFormatImpl::Parse: ") + kPivotWarning},
      {absl::LogSeverity::kError,
       "message had field number 1 jspb_testing.Small.f1 in both the "
       "sparse object and the array portion."},
  };
  CapturingSink sink;
  // The sink stays attached across both runs, so if the run with a report callback logged
  // anything, the sink would hold more than the three expected entries.
  klog::AddLogSink(&sink);
  parse_all(JspbFormat({}));
  std::vector<P> received;
  JspbFormat with_callback({});
  // This callback must stay silent. When a report callback is set, the error callback is expected
  // to get nothing.
  with_callback.set_error_callback([](int, int, const std::string& message) {
    ADD_FAILURE() << "error callback got " << message;
  });
  // Receives severity and line exactly as the log would have received them, prefix included.
  with_callback.set_report_callback(
      [&](absl::LogSeverity severity, const std::string& line) {
        received.emplace_back(severity, line);
      });
  parse_all(with_callback);
  klog::RemoveLogSink(&sink);
  // The sink holds only the first run's three entries, which proves that the second run logged
  // nothing.
  EXPECT_THAT(sink.entries(), ElementsAreArray(reports));
  EXPECT_THAT(received, ElementsAreArray(reports));
}

// A page controls the text: however large its values or however many fields
// it gives twice, one parse writes a few short lines. The results are what
// they would be with a short value.
TEST(JspbParseTest, HostileTextsLogLittle) {
  // One MiB of letters, used as an oversized value in the cases below.
  const std::string mb(1 << 20, 'x');
  std::string twice = "[";
  std::string sparse = "{";
  // Builds an array of 10,000 ones, followed by a sparse object that repeats keys 1 to 10,000.
  // Every field is therefore given in both parts, yet the log must stay under a few kilobytes.
  for (int i = 1; i <= 10000; ++i) {
    twice += "1,";
    sparse += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":1";
  }
  twice += sparse + "}]";
  struct Case {
    const char* name;
    const Message* prototype;
    std::string text;
    bool ok;
    Parsers parsers = Parsers::kBoth;
  };
  // Each case drives an oversized value into a different report: integer, enum, message id, type
  // url, a value outside a message, an unterminated string, and a string containing a control
  // character.
  const Case cases[] = {
      {"1 MB text in an integer field", kAll, At(1, "\"" + mb + "\""), false},
      {"1 MB number in an integer field", kAll, At(1, "\"1" + mb + "\""),
       false},
      {"128 KB array in an integer field", kAll,
       At(1, "[" + Times("1,", 1 << 16) + "1]"), false},
      {"1 MB enum name", kAll, At(16, "\"" + mb + "\""), false},
      {"1 MB message id", kWithIdA, "[\"" + mb + "\"]", false},
      {"1 MB type url", kAny, "[\"" + mb + "\"]", false},
      {"10,000 fields given twice", kM, twice, true},
      {"1 MB text outside a message", kSmall, "\"" + mb + "\"", false,
       Parsers::kSax},
      {"1 MB unterminated text", kSmall, "[\"" + mb, false},
      {"1 MB text with a control character", kSmall, "[\"" + mb + "\x01\"]",
       false},
  };
  for (const bool sax : {false, true}) {
    for (const Case& c : cases) {
      if (!Applies(c.parsers, sax)) continue;
      SCOPED_TRACE(std::string(c.name) + (sax ? " (sax)" : " (tree)"));
      CapturingSink sink;
      // A new sink for each case, so `logged` counts only that case's output.
      klog::AddLogSink(&sink);
      JspbFormatOptions options;
      options.use_sax_parser = sax;
      std::unique_ptr<Message> message(c.prototype->New());
      EXPECT_EQ(JspbFormat(options).Parse(c.text, message.get()), c.ok);
      klog::RemoveLogSink(&sink);
      size_t logged = 0;
      for (const auto& [severity, text] : sink.entries()) {
        logged += text.size();
      }
      // Something must be logged, since each case either fails or repeats fields. The total must
      // stay under 4096 bytes however large the value is.
      EXPECT_GT(logged, 0u);
      EXPECT_LT(logged, 4096u);
    }
  }
}

// Text that may hold a secret anywhere is read without quoted values: each
// report that would quote a value of the text names it by its size alone,
// in either parser, and nothing of the value shows.
TEST(JspbParseTest, WithoutQuotedValuesReportsNameValuesBySize) {
  // A marker value. The checks look only for its first six letters in the reports.
  const std::string secret = "CANARY-5b7d";
  const std::string quoted = "\"" + secret + "\"";
  const struct {
    const char* name;
    const Message* prototype;
    std::string text;
    Parsers parsers = Parsers::kBoth;
  } cases[] = {
      {"text in an integer field", kAll, At(1, quoted)},
      {"text in a float field", kAll, At(12, quoted)},
      {"text in a boolean field", kAll, At(13, quoted)},
      {"an enum name", kAll, At(16, quoted)},
      {"a message id", kWithIdA, "[" + quoted + "]"},
      {"a type url", kAny, "[" + quoted + "]"},
      {"text outside a message", kSmall, quoted, Parsers::kSax},
      {"an object key outside an object", kSmall, "[{" + quoted + ":1}]"},
      {"unterminated text", kSmall, "[\"" + secret},
      {"text with a control character", kSmall, "[\"" + secret + "\x01\"]"},
      {"a bad literal", kSmall, "[" + secret + "]"},
  };
  int shown_when_quoted = 0;
  for (const bool sax : {false, true}) {
    for (const auto& c : cases) {
      if (!Applies(c.parsers, sax)) continue;
      SCOPED_TRACE(std::string(c.name) + (sax ? " (sax)" : " (tree)"));
      bool shown = false;
      // quote_values is true first, to learn whether the report shows the value at all. The run
      // with false must then hide it.
      for (const bool quote : {true, false}) {
        JspbFormatOptions options;
        options.use_sax_parser = sax;
        options.quote_values = quote;
        JspbFormat format(options);
        std::vector<std::string> reports;
        format.set_report_callback(
            [&reports](absl::LogSeverity, const std::string& line) {
              reports.push_back(line);
            });
        std::unique_ptr<Message> message(c.prototype->New());
        format.Parse(c.text, message.get());
        // True when any single report contains the marker's prefix.
        const bool has_secret =
            std::any_of(reports.begin(), reports.end(), [&](const auto& r) {
              return r.find("CANARY") != std::string::npos;
            });
        // The quoted run only records whether the value showed. Its reports are not checked
        // otherwise.
        if (quote) {
          shown = has_secret;
          continue;
        }
        // Without quoting, no report may show any of the value.
        EXPECT_FALSE(has_secret) << ::testing::PrintToString(reports);
        // When the quoted run showed the value, the unquoted run must name it by size instead,
        // which the marker bytes of Cut followed by "(" indicate.
        if (shown) {
          EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                                  [&](const auto& r) {
                                    return r.find("\xE2\x80\xA6(") !=
                                           std::string::npos;
                                  }))
              << ::testing::PrintToString(reports);
        }
      }
      // Counts the cases, across both parsers, where quoting did show the value. This is the
      // number that the lower bound below checks.
      shown_when_quoted += shown ? 1 : 0;
    }
  }
  // Most of the cases quote the value when asked to: the table tests what
  // it claims.
  EXPECT_GE(shown_when_quoted, 12);
}

}  // namespace
}  // namespace apps::jspb
