// The real-browser engine's own parts, without a browser: the message
// framing, the JSON reader (page text with lone surrogates among it) and
// the field readers under hostile input, the page bridge's
// translation both ways, the start-up line, the error table, and the pipe
// against stand-in browsers made of a shell (an echo of every command, a
// fixed stream of events, one that dies, one whose helpers linger).
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "base/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/cef/devtools_bridge.h"
#include "platform/cef/devtools_engine.h"
#include "platform/cef/devtools_pipe.h"
#include "platform/cef/engine_threads.h"
#include "testing/heap_peak.h"
#include "testing/test_waits.h"

namespace platform_cef::devtools {
namespace {

using ::orrendel::kestrune::testing::kHangTimeout;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> Split(MessageSplitter& splitter) {
  std::vector<std::string> out;
  std::string message;
  while (splitter.Next(&message)) out.push_back(message);
  return out;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> messages;
  int dropped;
};

TEST(MessageSplitterTest, SplitsAtEachNulWhateverTheChunks) {
  using namespace std::string_literals;
  const SplitCase cases[] = {
      {"one", {"{}\0"s}, {"{}"}, 0},
      {"two in one chunk", {"a\0b\0"s}, {"a", "b"}, 0},
      {"split across chunks", {"ab"s, "c\0d"s, "e\0"s}, {"abc", "de"}, 0},
      {"unended tail waits", {"a\0bc"s}, {"a"}, 0},
      {"empty messages", {"\0\0"s}, {"", ""}, 0},
      {"at the limit", {std::string(8, 'x') + '\0'}, {std::string(8, 'x')}, 0},
      {"over the limit dropped whole",
       {std::string(9, 'x') + '\0' + "ok\0"s},
       {"ok"},
       1},
      {"over the limit across chunks",
       {std::string(6, 'x'), std::string(6, 'x'), "yy\0ok\0"s},
       {"ok"},
       1},
  };
  for (const SplitCase& c : cases) {
    MessageSplitter splitter(8);
    for (const std::string& chunk : c.chunks) splitter.Append(chunk);
    EXPECT_THAT(Split(splitter), ElementsAreArray(c.messages)) << c.name;
    EXPECT_EQ(splitter.dropped(), c.dropped) << c.name;
  }
}

TEST(MessageSplitterTest, RandomChunkingGivesTheSameMessages) {
  std::mt19937 random(7);
  std::vector<std::string> sent;
  std::string stream;
  for (int i = 0; i < 200; ++i) {
    std::string message(random() % 40, 'a' + static_cast<char>(i % 26));
    sent.push_back(message);
    stream += message;
    stream.push_back('\0');
  }
  for (int round = 0; round < 20; ++round) {
    MessageSplitter splitter(64);
    std::vector<std::string> got;
    for (size_t at = 0; at < stream.size();) {
      const size_t take =
          std::min<size_t>(1 + random() % 50, stream.size() - at);
      splitter.Append(std::string_view(stream).substr(at, take));
      at += take;
      for (std::string& m : Split(splitter)) got.push_back(std::move(m));
    }
    EXPECT_EQ(got, sent);
  }
}

TEST(MessageSplitterTest, HostileStreamNeverHoldsMoreThanTheLimit) {
  std::mt19937 random(11);
  MessageSplitter splitter(1024);
  std::string message;
  for (int i = 0; i < 2000; ++i) {
    std::string chunk(random() % 4096, '\0');
    for (char& ch : chunk) {
      // Mostly no NUL: long messages that must be dropped, not kept.
      ch = random() % 997 == 0 ? '\0' : static_cast<char>(random());
    }
    splitter.Append(chunk);
    while (splitter.Next(&message)) {
      ASSERT_LE(message.size(), 1024u);
      // Whatever arrives, the parser either gives an object or nothing.
      std::optional<Json> parsed = ParseMessage(message);
      if (parsed) {
        EXPECT_TRUE(parsed->is_object());
      }
    }
  }
  EXPECT_GT(splitter.dropped(), 0);
}

TEST(ParseMessageTest, OnlyObjectsAreMessages) {
  const struct {
    const char* text;
    bool message;
  } cases[] = {
      {R"({"id":1,"result":{}})", true},
      {"{}", true},
      {"[1,2]", false},
      {"42", false},
      {"\"text\"", false},
      {"{\"id\":", false},
      {"", false},
      {"{\"a\":1} trailing", false},
      {"\xff\xfe{}", false},
      // Lone surrogates are read, but what is malformed around them is not.
      {R"({"t":"\ud800"})", true},
      {R"({"t":"\ud800)", false},
      {R"({"t":"\ud8"})", false},
      {R"({"t":"\ud800\u"})", false},
      {R"({"t":"\ud800\udc0"})", false},
      {R"({"t":\ud800})", false},
      {R"({"t":"\ud800"} \udc00)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMessage(c.text).has_value(), c.message) << c.text;
  }
}

// Page text as the browser writes it inside a JSON string (a title, a
// console line, a bridge post), and the text it reads as: a lone UTF-16
// surrogate is U+FFFD, as in the browser's own decoding.
struct SurrogateCase {
  const char* name;
  const char* written;
  const char* text;
};

#define KS_FFFD "\xEF\xBF\xBD"
#define KS_GRINNING "\xF0\x9F\x98\x80"  // U+1F600, a pair.

const SurrogateCase kSurrogateCases[] = {
    {"high alone", R"(a\ud800b)", "a" KS_FFFD "b"},
    {"low alone", R"(a\udc00b)", "a" KS_FFFD "b"},
    {"high at the end", R"(a\ud800)", "a" KS_FFFD},
    {"nothing but a high", R"(\udbff)", KS_FFFD},
    {"high before another escape", R"(\ud800\u0041)", KS_FFFD "A"},
    {"high before text that spells a low", R"(\ud800udc00)", KS_FFFD "udc00"},
    {"high before a pair", R"(\ud800\ud83d\ude00)", KS_FFFD KS_GRINNING},
    {"reversed pair", R"(\udc00\ud800)", KS_FFFD KS_FFFD},
    {"low before a pair", R"(\udc00\ud83d\ude00)", KS_FFFD KS_GRINNING},
    {"upper-case digits", R"(\uDBFF!\uDC00)", KS_FFFD "!" KS_FFFD},
    {"escaped backslash before u", R"(\\ud800)", R"(\ud800)"},
    {"escaped backslash, then a lone high", R"(\\\ud800)", "\\" KS_FFFD},
    {"valid pair untouched", R"(\ud83d\ude00)", KS_GRINNING},
    {"pair of the highest code point", R"(\udbff\udfff)", "\xF4\x8F\xBF\xBF"},
    {"the replacement character itself", R"(\ufffd)", KS_FFFD},
    {"no escape at all", "plain", "plain"},
};

#undef KS_GRINNING
#undef KS_FFFD

TEST(ParseMessageTest, LoneSurrogatesReadAsTheReplacementCharacter) {
  for (const SurrogateCase& c : kSurrogateCases) {
    SCOPED_TRACE(c.name);
    const std::string event =
        absl::StrCat(R"({"method":"Page.titleChanged","params":{"t":")",
                     c.written, R"("}})");
    std::optional<Json> read = ParseMessage(event);
    ASSERT_TRUE(read);
    EXPECT_EQ(StringField(ObjectField(*read, "params"), "t"), c.text);

    std::string owned = event;
    std::optional<Json> read_in_place = ParseMessageInPlace(&owned);
    ASSERT_TRUE(read_in_place);
    EXPECT_EQ(*read_in_place, *read);

    // A name is read as any other string.
    std::optional<Json> keyed =
        ParseMessage(absl::StrCat(R"({")", c.written, R"(":1})"));
    ASSERT_TRUE(keyed);
    EXPECT_TRUE(keyed->contains(c.text));
  }
}

// What the browser writes is read in place or, from text it does not own,
// copied only when it holds a lone surrogate: the heap the read takes is
// that of the parse alone.
TEST(ParseMessageTest, ReadingTakesNoCopyOfTheText) {
  using ::orrendel::kestrune::testing::HeapPeak;
  const std::string plain =
      absl::StrCat(R"({"t":")", std::string(1 << 20, 'x'), R"("})");
  const std::string lone =
      absl::StrCat(R"({"t":"\ud800)", std::string(1 << 20, 'x'), R"(\udc00"})");
  const auto parse_alone = [](const std::string& text) {
    HeapPeak peak;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr,
                              /*allow_exceptions=*/false);
    EXPECT_TRUE(parsed.is_object());
    return peak.Bytes();
  };
  // Room for the optional's own bookkeeping, far below the text's size.
  constexpr std::int64_t kSlack = 4096;
  const std::int64_t reference = parse_alone(plain);
  {
    HeapPeak peak;
    EXPECT_TRUE(ParseMessage(plain));
    EXPECT_LE(peak.Bytes(), reference + kSlack);
  }
  std::string owned = lone;
  std::string mended = lone;
  mended.replace(mended.find(R"(\ud800)"), 6, R"(\ufffd)");
  mended.replace(mended.find(R"(\udc00)"), 6, R"(\ufffd)");
  const std::int64_t mended_reference = parse_alone(mended);
  {
    HeapPeak peak;
    EXPECT_TRUE(ParseMessageInPlace(&owned));
    EXPECT_LE(peak.Bytes(), mended_reference + kSlack);
  }
  EXPECT_EQ(owned, mended);
}

// Random strings of escapes read as the browser's decoding of their UTF-16
// code units reads them, and every cut of them is refused or read, within
// its own bytes, never more.
TEST(ParseMessageTest, RandomEscapesReadAsTheirCodeUnitsDecode) {
  const struct {
    const char* written;
    std::vector<char16_t> units;
  } pieces[] = {
      {R"(\ud800)", {0xD800}},
      {R"(\uDBFF)", {0xDBFF}},
      {R"(\ud83d)", {0xD83D}},
      {R"(\udc00)", {0xDC00}},
      {R"(\uDFFF)", {0xDFFF}},
      {R"(\ude00)", {0xDE00}},
      {R"(\u0041)", {0x41}},
      {R"(\ufffd)", {0xFFFD}},
      {R"(\\)", {u'\\'}},
      {R"(\")", {u'"'}},
      {R"(\n)", {u'\n'}},
      {"u", {u'u'}},
      {"d800", {u'd', u'8', u'0', u'0'}},
      {"\xC3\xA9", {0xE9}},
  };
  // UTF-16 to UTF-8, each lone surrogate as U+FFFD.
  const auto decode = [](const std::vector<char16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t point = units[i];
      if (point >= 0xD800 && point <= 0xDBFF && i + 1 < units.size() &&
          units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
      } else if (point >= 0xD800 && point <= 0xDFFF) {
        point = 0xFFFD;
      }
      if (point < 0x80) {
        out += static_cast<char>(point);
      } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
      } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
      }
    }
    return out;
  };
  std::mt19937 random(59);
  for (int i = 0; i < 3000; ++i) {
    std::string written;
    std::vector<char16_t> units;
    const int length = random() % 12;
    for (int j = 0; j < length; ++j) {
      const auto& piece = pieces[random() % std::size(pieces)];
      written += piece.written;
      units.insert(units.end(), piece.units.begin(), piece.units.end());
    }
    const std::string message = absl::StrCat(R"({"t":")", written, R"("})");
    std::optional<Json> read = ParseMessage(message);
    ASSERT_TRUE(read) << message;
    EXPECT_EQ(StringField(*read, "t"), decode(units)) << message;

    // A heap block of the cut's own size: a read past it is caught.
    const std::size_t cut = random() % (message.size() + 1);
    std::unique_ptr<char[]> bytes(new char[cut]);
    std::memcpy(bytes.get(), message.data(), cut);
    std::optional<Json> cut_read =
        ParseMessage(std::string_view(bytes.get(), cut));
    if (cut_read) {
      EXPECT_EQ(cut, message.size()) << message;
    }
    std::string owned(bytes.get(), cut);
    EXPECT_EQ(ParseMessageInPlace(&owned).has_value(), cut_read.has_value());
  }
}

TEST(FieldTest, WrongTypesGiveTheFallback) {
  const Json object = Json::parse(
      R"({"s":"x","i":7,"u":18446744073709551615,"f":2.5,"big":1e300,
          "b":true,"o":{"k":1},"n":null})");
  EXPECT_EQ(StringField(object, "s"), "x");
  EXPECT_EQ(StringField(object, "i"), "");
  EXPECT_EQ(StringField(object, "missing"), "");
  EXPECT_EQ(IntField(object, "i"), 7);
  EXPECT_EQ(IntField(object, "u", -1), -1);
  EXPECT_EQ(IntField(object, "f"), 2);
  EXPECT_EQ(IntField(object, "big", -1), -1);
  EXPECT_EQ(IntField(object, "s", -1), -1);
  EXPECT_TRUE(BoolField(object, "b"));
  EXPECT_FALSE(BoolField(object, "i"));
  EXPECT_EQ(IntField(ObjectField(object, "o"), "k"), 1);
  EXPECT_TRUE(ObjectField(object, "n").empty());
  EXPECT_TRUE(ObjectField(Json::array(), "o").empty());
  EXPECT_EQ(StringField(Json(5), "s"), "");
}

std::vector<router::RememberedConfig> Configs() {
  return {{"v1Query", "v1QueryCancel", "v1QueryMsg", "v1QueryCancelMsg"},
          {"registerHandler", "unregisterHandler", "registerHandlerMsg",
           "unregisterHandlerMsg"}};
}

TEST(BridgeTest, PostsOfThePageBecomeTheRoutersMessages) {
  CefRefPtr<CefProcessMessage> query = BridgeMessageFromPage(
      R"({"n":"v1QueryMsg","a":[3,"req",true]})", 41, Configs());
  ASSERT_TRUE(query);
  EXPECT_EQ(query->GetName().ToString(), "v1QueryMsg");
  CefRefPtr<CefListValue> args = query->GetArgumentList();
  ASSERT_EQ(args->GetSize(), 4u);
  EXPECT_EQ(args->GetInt(0), 41);
  EXPECT_EQ(args->GetInt(1), 3);
  EXPECT_EQ(args->GetString(2).ToString(), "req");
  EXPECT_TRUE(args->GetBool(3));

  CefRefPtr<CefProcessMessage> cancel = BridgeMessageFromPage(
      R"({"n":"unregisterHandlerMsg","a":[9]})", 5, Configs());
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->GetName().ToString(), "unregisterHandlerMsg");
  EXPECT_EQ(cancel->GetArgumentList()->GetSize(), 2u);
  EXPECT_EQ(cancel->GetArgumentList()->GetInt(0), 5);
  EXPECT_EQ(cancel->GetArgumentList()->GetInt(1), 9);
}

// A page's JSON.stringify writes a lone surrogate of its request as an
// escape: the request still reaches the router, with U+FFFD for it.
TEST(BridgeTest, APostWithALoneSurrogateReachesTheRouter) {
  CefRefPtr<CefProcessMessage> query = BridgeMessageFromPage(
      R"({"n":"v1QueryMsg","a":[3,"a\ud800b",false]})", 41, Configs());
  ASSERT_TRUE(query);
  EXPECT_EQ(query->GetArgumentList()->GetString(2).ToString(),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(BridgeTest, PostsTheRoutersDoNotKnowAreDropped) {
  const char* posts[] = {
      "",
      "not json",
      "[]",
      R"({"n":"otherMsg","a":[1,"r",false]})",
      R"({"n":"v1QueryMsg"})",
      R"({"n":"v1QueryMsg","a":{}})",
      R"({"n":"v1QueryMsg","a":[1,"r"]})",
      R"({"n":"v1QueryMsg","a":[1,"r",false,4]})",
      R"({"n":"v1QueryMsg","a":["1","r",false]})",
      R"({"n":"v1QueryMsg","a":[1,2,false]})",
      R"({"n":"v1QueryMsg","a":[1,"r",0]})",
      R"({"n":"v1QueryMsg","a":[0,"r",false]})",
      R"({"n":"v1QueryMsg","a":[-1,"r",false]})",
      R"({"n":"v1QueryMsg","a":[2147483648,"r",false]})",
      R"({"n":"v1QueryMsg","a":[1.5,"r",false]})",
      // A page cannot cancel everything of its document at once.
      R"({"n":"v1QueryCancelMsg","a":[-1]})",
      R"({"n":"v1QueryCancelMsg","a":[]})",
      R"({"n":1,"a":[1]})",
  };
  for (const char* post : posts) {
    EXPECT_FALSE(BridgeMessageFromPage(post, 1, Configs())) << post;
  }
  EXPECT_FALSE(
      BridgeMessageFromPage(R"({"n":"v1QueryMsg","a":[1,"r",false]})", 1, {}));
}

TEST(BridgeTest, RandomPostsNeverCrash) {
  std::mt19937 random(3);
  const std::string pieces[] = {"{",      "}",     "[",
                                "]",      ",",     ":",
                                "\"n\"",  "\"a\"", "\"v1QueryMsg\"",
                                "1",      "-7",    "true",
                                "\"x\"",  "null",  "1e99",
                                "\\u0000"};
  for (int i = 0; i < 5000; ++i) {
    std::string post;
    const int length = random() % 30;
    for (int j = 0; j < length; ++j)
      post += pieces[random() % std::size(pieces)];
    CefRefPtr<CefProcessMessage> message =
        BridgeMessageFromPage(post, 1, Configs());
    if (message) {
      EXPECT_GE(message->GetArgumentList()->GetSize(), 2u);
    }
  }
}

TEST(BridgeTest, AnswersBecomeScriptForTheirContext) {
  struct Case {
    const char* name;
    std::function<void(CefRefPtr<CefListValue>)> fill;
    std::optional<std::string> call;  // Nothing: not an answer.
    int context;
  };
  const Case cases[] = {
      {"success",
       [](auto a) {
         a->SetInt(0, 12);
         a->SetInt(1, 3);
         a->SetBool(2, true);
         a->SetString(3, "it \"works\"\n</script>");
       },
       R"(("v1QueryMsg", [3,true,"it \"works\"\n</script>"]))", 12},
      {"failure",
       [](auto a) {
         a->SetInt(0, 4);
         a->SetInt(1, 8);
         a->SetBool(2, false);
         a->SetInt(3, -1);
         a->SetString(4, "canceled");
       },
       R"(("v1QueryMsg", [8,false,-1,"canceled"]))", 4},
      {"too short",
       [](auto a) {
         a->SetInt(0, 4);
         a->SetInt(1, 8);
       },
       std::nullopt, 0},
      {"failure without text",
       [](auto a) {
         a->SetInt(0, 4);
         a->SetInt(1, 8);
         a->SetBool(2, false);
         a->SetInt(3, -1);
       },
       std::nullopt, 0},
      {"context not a number",
       [](auto a) {
         a->SetString(0, "4");
         a->SetInt(1, 8);
         a->SetBool(2, true);
         a->SetString(3, "");
       },
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create("v1QueryMsg");
    c.fill(message->GetArgumentList());
    int context = 0;
    std::optional<std::string> script = BridgeDeliveryScript(message, &context);
    if (!c.call) {
      EXPECT_FALSE(script) << c.name;
      continue;
    }
    ASSERT_TRUE(script) << c.name;
    EXPECT_THAT(*script, HasSubstr(*c.call)) << c.name;
    EXPECT_EQ(context, c.context) << c.name;
  }
}

TEST(BridgeTest, ScriptDefinesEachRoutersFunctions) {
  const std::string script = BridgeScript("__post", Configs());
  for (const char* name :
       {"\"v1Query\"", "\"v1QueryCancel\"", "\"registerHandlerMsg\"",
        "\"unregisterHandler\"", "\"__post\""}) {
    EXPECT_THAT(script, HasSubstr(name));
  }
  EXPECT_THAT(script, ::testing::Not(HasSubstr("$")));
}

TEST(StartupTest, SettingsAndSwitchesBecomeTheBrowsersLine) {
  CefSettings settings;
  settings.no_sandbox = true;
  settings.root_cache_path = "/tmp/root";
  settings.cache_path = "/tmp/cache";
  settings.locale = "de";
  settings.accept_language_list = "de,en";
  settings.javascript_flags = "--expose-gc";
  const std::vector<std::string> line = StartupSwitches(
      settings, {"--force-dark-mode"}, {"MAP a.example 127.0.0.1:1"}, true);
  for (const char* expected :
       {"--force-dark-mode", "--no-sandbox",
        "--user-data-dir=/tmp/root/Browser", "--disk-cache-dir=/tmp/cache",
        "--lang=de", "--accept-lang=de,en", "--js-flags=--expose-gc",
        "--remote-debugging-pipe", "--no-first-run",
        "--disable-background-networking", "--disable-component-update",
        "--headless",
        "--host-resolver-rules=MAP a.example 127.0.0.1:1, MAP * ~NOTFOUND"}) {
    EXPECT_THAT(line, ::testing::Contains(expected));
  }
  EXPECT_EQ(line.back(), "about:blank");

  const std::vector<std::string> plain =
      StartupSwitches(CefSettings(), {}, {}, false);
  for (const std::string& arg : plain) {
    EXPECT_FALSE(absl::StartsWith(arg, "--no-sandbox")) << arg;
    EXPECT_FALSE(absl::StartsWith(arg, "--headless")) << arg;
    EXPECT_FALSE(absl::StartsWith(arg, "--lang")) << arg;
    EXPECT_FALSE(absl::StartsWith(arg, "--user-data-dir")) << arg;
  }
  // Without a test hook nothing resolves.
  EXPECT_THAT(plain,
              ::testing::Contains("--host-resolver-rules=MAP * ~NOTFOUND"));
}

// The client joins its folders with `\`, as on Windows; the browser must
// get one folder per component, not a name that holds the backslashes.
TEST(StartupTest, CachePathsReachTheBrowserWithSlashesOnly) {
  const struct {
    const char* root;
    const char* cache;
    const char* user_data_dir;   // nullptr: no such switch.
    const char* disk_cache_dir;  // nullptr: no such switch.
  } cases[] = {
      {"/home/u/.local/share\\Vexlor\\Orrendel\\CEF",
       "/home/u/.local/share\\Vexlor\\Orrendel\\CEF\\cache",
       "--user-data-dir=/home/u/.local/share/Vexlor/Orrendel/CEF/Browser",
       "--disk-cache-dir=/home/u/.local/share/Vexlor/Orrendel/CEF/cache"},
      {"/tmp/root\\", "/tmp/root\\cache\\", "--user-data-dir=/tmp/root/Browser",
       "--disk-cache-dir=/tmp/root/cache/"},
      {"/tmp/root/", "", "--user-data-dir=/tmp/root/Browser", nullptr},
      {"", "cache\\sub", nullptr, "--disk-cache-dir=cache/sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.cache);
    CefSettings settings;
    settings.root_cache_path = c.root;
    settings.cache_path = c.cache;
    const std::vector<std::string> line =
        StartupSwitches(settings, {}, {}, true);
    std::vector<std::string> paths;
    for (const std::string& arg : line) {
      if (absl::StartsWith(arg, "--user-data-dir=") ||
          absl::StartsWith(arg, "--disk-cache-dir=")) {
        paths.push_back(arg);
      }
    }
    std::vector<std::string> expected;
    if (c.user_data_dir) expected.push_back(c.user_data_dir);
    if (c.disk_cache_dir) expected.push_back(c.disk_cache_dir);
    EXPECT_THAT(paths, ElementsAreArray(expected));
  }
}

TEST(ErrorCodeTest, BrowserTextsMapToTheTable) {
  const struct {
    const char* text;
    cef_errorcode_t code;
  } cases[] = {
      {"net::ERR_ABORTED", ERR_ABORTED},
      {"net::ERR_NAME_NOT_RESOLVED", ERR_NAME_NOT_RESOLVED},
      {"net::ERR_CONNECTION_REFUSED", ERR_CONNECTION_REFUSED},
      {"net::ERR_INTERNET_DISCONNECTED", ERR_INTERNET_DISCONNECTED},
      {"net::ERR_NETWORK_CHANGED", ERR_NETWORK_CHANGED},
      {"net::ERR_TOO_MANY_REDIRECTS", ERR_TOO_MANY_REDIRECTS},
      {"net::ERR_NETWORK_IO_SUSPENDED", ERR_NETWORK_IO_SUSPENDED},
      {"net::ERR_FAILED", ERR_FAILED},
      {"net::ERR_CERT_AUTHORITY_INVALID", ERR_FAILED},
      {"ERR_ABORTED", ERR_FAILED},
      {"", ERR_FAILED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorCodeFromText(c.text), c.code) << c.text;
  }
}

// ---- Waiting on the UI thread ----------------------------------------------

// Counts the log lines that hold a text.
class CountingSink : public klog::LogSink {
 public:
  explicit CountingSink(std::string text) : text_(std::move(text)) {
    klog::AddLogSink(this);
  }
  ~CountingSink() override { klog::RemoveLogSink(this); }
  void Send(const klog::LogEntry& entry) override {
    if (entry.text.find(text_) != std::string_view::npos) ++count_;
  }
  int count() const { return count_.load(); }

 private:
  const std::string text_;
  std::atomic<int> count_{0};
};

// Without the engine (a failed start leaves none) this thread is not
// TID_UI: a wait ends at once with what it waits for, and the misuse is
// said once a wait, and once in all for the calls a waiting loop repeats.
TEST(RunUiUntilTest, OffTheUiThreadEndsAtOnceAndSaysSoOnce) {
  CountingSink wait_misuse("RunUiUntil called off the UI thread");
  CountingSink idle_misuse("RunUntilIdle called off the UI thread");
  const absl::Time start = absl::Now();
  EXPECT_FALSE(RunUiUntil([] { return false; }, kHangTimeout));
  EXPECT_TRUE(RunUiUntil([] { return true; }, kHangTimeout));
  for (int i = 0; i < 1000; ++i) {
    EXPECT_FALSE(RunUntilIdle(absl::Seconds(1)));
  }
  EXPECT_LT(absl::Now() - start, absl::Seconds(30));
  EXPECT_EQ(wait_misuse.count(), 2);
  EXPECT_LE(idle_misuse.count(), 1);
}

// ---- The pipe, against shells standing in for the browser ------------------

std::unique_ptr<DevToolsPipe> Shell(const std::string& script,
                                    DevToolsPipe::EventHandler on_event = {},
                                    DevToolsPipe::GoneHandler on_gone = {}) {
  return DevToolsPipe::Launch({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"},
                              std::move(on_event), std::move(on_gone));
}

bool GroupGone(pid_t pid) { return kill(-pid, 0) != 0 && errno == ESRCH; }

TEST(DevToolsPipeTest, EachAnswerReachesItsCommand) {
  // Every command comes back as it was sent: an answer with its own id.
  std::unique_ptr<DevToolsPipe> pipe = Shell("exec cat <&3 >&4");
  ASSERT_TRUE(pipe);
  std::string error;
  std::optional<Json> answer = pipe->Call("Browser.getVersion", Json::object(),
                                          "", kHangTimeout, &error);
  ASSERT_TRUE(answer) << error;
  EXPECT_TRUE(answer->is_object());
  const pid_t pid = pipe->pid();
  pipe->Stop();
  EXPECT_TRUE(GroupGone(pid));
  EXPECT_FALSE(pipe->alive());
  // After the stop a command fails at once.
  EXPECT_FALSE(pipe->Call("X.y", Json::object(), "", kHangTimeout, &error));
}

TEST(DevToolsPipeTest, EventsArriveInOrderAndErrorsReachTheirCommand) {
  std::vector<std::string> methods;
  absl::Notification gone;
  std::mutex mutex;
  std::unique_ptr<DevToolsPipe> pipe = Shell(
      R"(printf '{"method":"A.one","params":{}}\0not json\0[1]\0)"
      R"({"method":"A.two","sessionId":"S"}\0)"
      R"({"id":1,"error":{"code":-32601,"message":"no such method"}}\0' >&4;)"
      R"(exec cat <&3 >/dev/null)",
      [&](const Json& event) {
        std::lock_guard lock(mutex);
        methods.push_back(StringField(event, "method"));
      },
      [&] { gone.Notify(); });
  ASSERT_TRUE(pipe);
  std::string error;
  EXPECT_FALSE(
      pipe->Call("Nope.nope", Json::object(), "", kHangTimeout, &error));
  EXPECT_EQ(error, "no such method");
  {
    std::lock_guard lock(mutex);
    EXPECT_THAT(methods, ElementsAre("A.one", "A.two"));
  }
  pipe->Stop();
  EXPECT_TRUE(gone.WaitForNotificationWithTimeout(kHangTimeout));
}

TEST(DevToolsPipeTest, ABrowserThatDiesFailsWhatWaits) {
  absl::Notification gone;
  std::unique_ptr<DevToolsPipe> pipe =
      Shell("head -c 1 <&3 >/dev/null; exit 3", {}, [&] { gone.Notify(); });
  ASSERT_TRUE(pipe);
  std::string error;
  EXPECT_FALSE(pipe->Call("A.b", Json::object(), "", kHangTimeout, &error));
  EXPECT_EQ(error, "the browser is gone");
  EXPECT_TRUE(gone.WaitForNotificationWithTimeout(kHangTimeout));
  EXPECT_FALSE(pipe->alive());
}

// Its helpers may keep the pipe open after the browser died: the wait for
// an answer ends with the browser all the same, not at its timeout (a
// minute for the first answer).
TEST(DevToolsPipeTest, ABrowserThatExitsFailsWhatWaitsWhileItsPipeStaysOpen) {
  std::unique_ptr<DevToolsPipe> pipe =
      Shell("head -c 1 <&3 >/dev/null; sleep 60 & exit 3");
  ASSERT_TRUE(pipe);
  const absl::Time start = absl::Now();
  std::string error;
  EXPECT_FALSE(pipe->Call("A.b", Json::object(), "", kHangTimeout, &error));
  EXPECT_EQ(error, "the browser exited");
  EXPECT_LT(absl::Now() - start, absl::Seconds(30));
  EXPECT_TRUE(pipe->exited());
  const pid_t pid = pipe->pid();
  pipe->Stop();
  EXPECT_TRUE(GroupGone(pid));
}

// A browser that answers late is waited for: only its end is a failure.
TEST(DevToolsPipeTest, ALateAnswerIsWaitedFor) {
  std::unique_ptr<DevToolsPipe> pipe = Shell(
      "head -c 1 <&3 >/dev/null; sleep 1; "
      R"(printf '{"id":1,"result":{"late":true}}\0' >&4; exec cat <&3 >/dev/null)");
  ASSERT_TRUE(pipe);
  std::optional<Json> answer =
      pipe->Call("A.b", Json::object(), "", kHangTimeout);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(BoolField(*answer, "late"));
  EXPECT_FALSE(pipe->exited());
  pipe->Stop();
}

// A browser that hangs (alive, its pipe open, reading nothing) holds no
// thread past the bound of the call it makes. A command the pipe's buffer
// takes waits for its answer until its bound; one it cannot take is given
// up half written, and with it the browser: every call still waiting
// fails at once, as when the pipe closes, and nothing more is sent.
struct HungBrowserCase {
  const char* name;
  std::size_t params_bytes;
  const char* error;
  bool alive_after;
};

class HungBrowserTest : public ::testing::TestWithParam<HungBrowserCase> {};

TEST_P(HungBrowserTest, ACallEndsAtItsBound) {
  const HungBrowserCase& c = GetParam();
  absl::Notification gone;
  std::unique_ptr<DevToolsPipe> pipe =
      Shell("exec sleep 600", {}, [&] { gone.Notify(); });
  ASSERT_TRUE(pipe);
  // A command already waiting for its answer when the big one is sent.
  std::string earlier_error;
  absl::Notification earlier_done;
  pipe->Send("Earlier.call", Json::object(), "",
             [&](const Json&, const std::string& failure) {
               earlier_error = failure;
               earlier_done.Notify();
             });

  constexpr absl::Duration kBound = absl::Seconds(2);
  std::string error;
  absl::Notification call_done;
  std::thread caller([&] {
    pipe->Call("Big.call", {{"data", std::string(c.params_bytes, 'x')}}, "",
               kBound, &error);
    call_done.Notify();
  });
  const absl::Time start = absl::Now();
  // The bound plus what a slow machine adds; a send that blocks until the
  // browser reads waits forever.
  const bool ended =
      call_done.WaitForNotificationWithTimeout(kBound + kHangTimeout);
  const absl::Duration took = absl::Now() - start;
  // Ends the browser, so that a call still blocked on it is freed.
  if (!ended) pipe->Stop();
  caller.join();
  EXPECT_TRUE(ended) << "the call outlived its bound by far";
  EXPECT_GE(took, kBound - absl::Milliseconds(100));
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(pipe->alive(), c.alive_after);
  if (!c.alive_after) {
    // The waiting command failed with the browser, and the reader ended as
    // at the pipe's close.
    EXPECT_TRUE(earlier_done.WaitForNotificationWithTimeout(kHangTimeout));
    EXPECT_EQ(earlier_error, "the browser hangs");
    EXPECT_TRUE(gone.WaitForNotificationWithTimeout(kHangTimeout));
    std::string later;
    EXPECT_FALSE(
        pipe->Call("Later.call", Json::object(), "", kHangTimeout, &later));
    EXPECT_EQ(later, "the browser is gone");
  }
  const pid_t pid = pipe->pid();
  pipe->Stop();
  EXPECT_TRUE(GroupGone(pid));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HungBrowserTest,
    ::testing::Values(
        // Fits in the socket's buffer: only the answer is missing.
        HungBrowserCase{"OneKibibyte", 1024, "no answer in time", true},
        // Far beyond it (bridge messages to a page can be this large).
        HungBrowserCase{"FourHundredKibibytes", 400 * 1024, "the browser hangs",
                        false}),
    [](const auto& info) { return info.param.name; });

// A termination request (or any reason the caller has) ends a long wait
// for a silent browser between slices, not at its bound.
TEST(DevToolsPipeTest, AWaitGivenUpEndsAtOnce) {
  std::unique_ptr<DevToolsPipe> pipe = Shell("exec sleep 600");
  ASSERT_TRUE(pipe);
  std::atomic<bool> give_up{false};
  std::thread asker([&] {
    absl::SleepFor(absl::Milliseconds(300));
    give_up = true;
  });
  const absl::Time start = absl::Now();
  std::string error;
  EXPECT_FALSE(pipe->Call("Browser.getVersion", Json::object(), "",
                          kHangTimeout, &error,
                          [&] { return give_up.load(); }));
  asker.join();
  EXPECT_EQ(error, "the wait was given up");
  EXPECT_LT(absl::Now() - start, absl::Seconds(60));
  // The browser itself is not given up.
  EXPECT_TRUE(pipe->alive());
  pipe->Stop();
}

// A write to a browser that reads nothing waits for room in the pipe, or
// for another writer's turn; a given-up wait ends it too, at once rather
// than at the call's bound (a minute for a browser's first answers). Half
// a message left in the pipe gives the browser up, since nothing written
// after it could be read; a message not begun loses only itself.
struct GivenUpWriteCase {
  const char* name;
  bool behind_another_writer;
  bool alive_after;
  friend void PrintTo(const GivenUpWriteCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class GivenUpWriteTest : public ::testing::TestWithParam<GivenUpWriteCase> {};

TEST_P(GivenUpWriteTest, EndsAtOnce) {
  const GivenUpWriteCase& c = GetParam();
  std::unique_ptr<DevToolsPipe> pipe = Shell("exec sleep 600");
  ASSERT_TRUE(pipe);
  // Far beyond the socket's buffer: its write waits for the browser.
  const std::string big(400 * 1024, 'x');
  std::thread other;
  if (c.behind_another_writer) {
    other = std::thread([&] { pipe->Send("Other.big", {{"data", big}}, ""); });
    // The other writer has the turn once part of its message is out.
    absl::SleepFor(absl::Milliseconds(200));
  }
  std::atomic<bool> give_up{false};
  std::thread asker([&] {
    absl::SleepFor(absl::Milliseconds(300));
    give_up = true;
  });
  const absl::Time start = absl::Now();
  std::string error;
  EXPECT_FALSE(pipe->Call(
      "Big.call", {{"data", c.behind_another_writer ? std::string("y") : big}},
      "", absl::Minutes(1), &error, [&] { return give_up.load(); }));
  const absl::Duration took = absl::Now() - start;
  asker.join();
  EXPECT_EQ(error, "the wait was given up");
  // Well inside the other writer's own bound, and far from the call's.
  EXPECT_LT(took, DevToolsPipe::kSendBound);
  if (!c.behind_another_writer) {
    EXPECT_EQ(pipe->alive(), c.alive_after);
  }
  const pid_t pid = pipe->pid();
  pipe->Stop();
  if (other.joinable()) other.join();
  EXPECT_TRUE(GroupGone(pid));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, GivenUpWriteTest,
    ::testing::Values(GivenUpWriteCase{"InTheMiddleOfItsMessage", false, false},
                      GivenUpWriteCase{"BeforeItsTurn", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevToolsPipeTest, StopTakesTheWholeGroupEvenWhenItIgnoresTerm) {
  // A helper that ignores SIGTERM, says so, and keeps the pipe open.
  absl::Notification ignoring_term;
  std::unique_ptr<DevToolsPipe> pipe =
      Shell(R"(trap '' TERM; printf '{"method":"Helper.ready"}\0' >&4; )"
            "sleep 60 & wait; sleep 60",
            [&](const Json& event) {
              if (StringField(event, "method") == "Helper.ready") {
                ignoring_term.Notify();
              }
            });
  ASSERT_TRUE(pipe);
  const pid_t pid = pipe->pid();
  ASSERT_TRUE(ignoring_term.WaitForNotificationWithTimeout(kHangTimeout));
  const absl::Time start = absl::Now();
  pipe->Stop(absl::Milliseconds(200));
  const absl::Duration took = absl::Now() - start;
  EXPECT_GE(took, absl::Milliseconds(200)) << "it did not ignore TERM";
  // Well below the helper's own 60 s, which a stop that only sent TERM
  // would wait for.
  EXPECT_LT(took, absl::Seconds(30));
  EXPECT_TRUE(GroupGone(pid));
}

// Page text with lone surrogates, as the browser writes it into events and
// answers, loses none of them: each arrives with U+FFFD in its text.
TEST(DevToolsPipeTest, LoneSurrogatesInPageTextLoseNoEventOrAnswer) {
  // Sends every command back with the text of its params as the browser
  // would write it (each escaped backslash undone): Page.echo as an event,
  // anything else as the command's answer.
  constexpr char kPageText[] =
      R"(exec sed -u -z -e 's/\\\\/\\/g' )"
      R"(-e 's/^{"id":[0-9]*,"method":"Page.echo"/{"method":"Page.echo"/' )"
      R"sh(-e 's/^\({"id":[0-9]*,"method":"[^"]*",\)"params"/\1"result"/' )sh"
      R"(<&3 >&4)";
  CountingSink dropped("Dropped a malformed message");
  std::mutex mutex;
  std::vector<std::string> event_texts;
  // Before the pipe: a stop fails the commands still waiting.
  std::vector<std::string> answers(std::size(kSurrogateCases));
  std::unique_ptr<DevToolsPipe> pipe = Shell(kPageText, [&](const Json& event) {
    std::lock_guard lock(mutex);
    event_texts.push_back(StringField(ObjectField(event, "params"), "t"));
  });
  ASSERT_TRUE(pipe);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(kSurrogateCases); ++i) {
    const SurrogateCase& c = kSurrogateCases[i];
    expected.push_back(c.text);
    pipe->Send("Page.echo", {{"t", c.written}}, "");
    pipe->Send("Page.answer", {{"t", c.written}}, "",
               [&, i](const Json& result, const std::string& error) {
                 std::lock_guard lock(mutex);
                 answers[i] = error.empty() ? StringField(result, "t")
                                            : "failed: " + error;
               });
  }
  // The stand-in answers in order, and the reader hands on what it reads
  // in order: once the last command has its answer, every earlier event
  // and answer has been handed on, or dropped.
  std::string error;
  ASSERT_TRUE(
      pipe->Call("Page.answer", {{"t", "last"}}, "", kHangTimeout, &error))
      << error;
  {
    std::lock_guard lock(mutex);
    EXPECT_THAT(event_texts, ElementsAreArray(expected));
    EXPECT_THAT(answers, ElementsAreArray(expected));
  }
  EXPECT_EQ(dropped.count(), 0);
  pipe->Stop();
}

// The leader of the group a stop watches, and the leader's state in
// /proc when the group was sent SIGKILL: '-' once it was reaped, '?' while
// no such kill was seen.
std::atomic<pid_t> g_watched_group{0};
std::atomic<char> g_leader_at_group_kill{'?'};

char ProcessState(pid_t pid) {
  const std::string path = absl::StrCat("/proc/", pid, "/stat");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '-';
  char stat[512];
  const ssize_t n = read(fd, stat, sizeof(stat));
  close(fd);
  if (n <= 0) return '-';
  // "pid (name) S ...": the name may hold anything, the state follows the
  // last parenthesis.
  const std::string_view line(stat, static_cast<std::size_t>(n));
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string_view::npos || name_end + 2 >= line.size()) {
    return '-';
  }
  return line[name_end + 2];
}

// A browser that exits at SIGTERM and leaves a helper that ignores it: the
// group must be killed while the browser is still unreaped (a zombie), or
// its group id, free once the helper is gone too, could be an unrelated
// group's by the time the kill is sent. Nothing of the group is left
// after the stop.
TEST(DevToolsPipeTest, StopKillsTheGroupBeforeItReapsTheBrowser) {
  absl::Notification helper_ready;
  std::unique_ptr<DevToolsPipe> pipe =
      Shell(R"((trap '' TERM; printf '{"method":"Helper.ready"}\0' >&4; )"
            "exec sleep 600) & wait",
            [&](const Json& event) {
              if (StringField(event, "method") == "Helper.ready") {
                helper_ready.Notify();
              }
            });
  ASSERT_TRUE(pipe);
  const pid_t pid = pipe->pid();
  ASSERT_TRUE(helper_ready.WaitForNotificationWithTimeout(kHangTimeout));
  g_leader_at_group_kill = '?';
  g_watched_group = pid;
  pipe->Stop(kHangTimeout);
  g_watched_group = 0;
  EXPECT_EQ(g_leader_at_group_kill.load(), 'Z')
      << "'-': the browser was reaped before its group was killed";
  EXPECT_TRUE(GroupGone(pid));
}

TEST(DevToolsPipeTest, NoProgramNoPipe) {
  EXPECT_FALSE(DevToolsPipe::Launch({}, {}, {}, {}));
}

// Answers every command with its own params as the result.
constexpr char kMirror[] = "exec sed -u -z 's/\"params\"/\"result\"/' <&3 >&4";

TEST(DevToolsPipeThreadsTest, ConcurrentCommandsEachGetTheirOwnAnswer) {
  std::unique_ptr<DevToolsPipe> pipe = Shell(kMirror);
  ASSERT_TRUE(pipe);
  constexpr int kThreads = 6;
  constexpr int kCalls = 150;
  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  std::atomic<int> async_answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        const std::string tag = absl::StrCat(t, "-", i);
        std::optional<Json> answer =
            pipe->Call("Mirror.call", {{"tag", tag}}, "", kHangTimeout);
        if (answer && StringField(*answer, "tag") == tag) {
          ++answered;
        } else {
          ++wrong;
        }
        pipe->Send("Mirror.async", {{"tag", tag}}, "",
                   [&, tag](const Json& result, const std::string& error) {
                     if (!error.empty() || StringField(result, "tag") != tag) {
                       ++wrong;
                     }
                     ++async_answered;
                   });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const absl::Time deadline = absl::Now() + kHangTimeout;
  while (async_answered.load() < kThreads * kCalls && absl::Now() < deadline) {
    absl::SleepFor(absl::Milliseconds(5));
  }
  EXPECT_EQ(answered.load(), kThreads * kCalls);
  EXPECT_EQ(async_answered.load(), kThreads * kCalls);
  EXPECT_EQ(wrong.load(), 0);
  pipe->Stop();
}

}  // namespace
}  // namespace platform_cef::devtools

// This program's kill(2): the real one, which also notes the state of the
// leader of a watched group when the group is sent SIGKILL. Only the
// moment of the kill tells whether the leader was reaped before it: the
// leader's helpers die a moment later, faster than any helper could look.
extern "C" int kill(pid_t pid, int signal_number) noexcept {
  const pid_t watched = platform_cef::devtools::g_watched_group.load();
  if (watched > 0 && pid == -watched && signal_number == SIGKILL) {
    platform_cef::devtools::g_leader_at_group_kill =
        platform_cef::devtools::ProcessState(watched);
  }
  return static_cast<int>(syscall(SYS_kill, pid, signal_number));
}
