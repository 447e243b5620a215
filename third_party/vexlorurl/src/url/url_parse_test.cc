#include "third_party/vexlorurl/src/url/url_parse.h"

#include <string>

#include "gtest/gtest.h"

namespace url {
namespace {

// Renders the present components as "name=value" pairs, in order, absent ones
// left out.
std::string Describe(const std::string& text, const UrlLayout& layout) {
  static const char* const kNames[] = {"scheme", "user", "pass",  "host",
                                       "port",   "path", "query", "frag"};
  std::string out;
  for (int i = 0; i < UrlLayout::kComponentCount; ++i) {
    const TextRange& range = layout.component(i);
    if (!range.is_present()) continue;
    if (!out.empty()) out += " ";
    out += kNames[i];
    out += "=";
    out += text.substr(static_cast<size_t>(range.begin),
                       static_cast<size_t>(range.len));
  }
  if (layout.inner_layout() != nullptr) {
    out += " inner{" + Describe(text, *layout.inner_layout()) + "}";
  }
  return out;
}

using Splitter = void (*)(const char*, int32_t, UrlLayout*);

struct SplitCase {
  std::string input;
  std::string expected;
};

void RunCases(Splitter split, const std::vector<SplitCase>& cases) {
  for (const SplitCase& c : cases) {
    UrlLayout layout;
    split(c.input.data(), static_cast<int32_t>(c.input.size()), &layout);
    EXPECT_EQ(Describe(c.input, layout), c.expected) << "input: " << c.input;
  }
}

TEST(SplitStandardUrlTest, Components) {
  RunCases(
      SplitStandardUrl,
      {
          {"  http://u:p@h:81/p?q#r  ",
           "scheme=http user=u pass=p host=h port=81 path=/p query=q frag=r"},
          {"http://a@b@c/", "scheme=http user=a@b host=c path=/"},
          {"http://u:p:q@h/", "scheme=http user=u pass=p:q host=h path=/"},
          {"http://:@h/", "scheme=http user= pass= host=h path=/"},
          {"http://@h/", "scheme=http user= host=h path=/"},
          {"http://h:/", "scheme=http host=h port= path=/"},
          {"http://:80/", "scheme=http port=80 path=/"},
          {"http://[::1]/", "scheme=http host=[::1] path=/"},
          {"http://[::1]:80/", "scheme=http host=[::1] port=80 path=/"},
          {"http://[::1/", "scheme=http host=[::1 path=/"},
          {"http:host", "scheme=http host=host"},
          {"http:\\\\host\\p", "scheme=http host=host path=\\p"},
          {"http:///h/p", "scheme=http host=h path=/p"},
          {"http://h?x", "scheme=http host=h query=x"},
          {"http://h#f?g", "scheme=http host=h frag=f?g"},
          {"http://", "scheme=http"},
          {"http:", "scheme=http"},
          {"//h/p", "host=h path=/p"},
          {"", ""},
          {"   ", ""},
          {":", "scheme="},
      });
}

TEST(SplitPathTest, QueryAndFragment) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"x?a#b?c", "path=x query=a frag=b?c"},
      {"x#a?b", "path=x frag=a?b"},
      {"?", "query="},
      {"#", "frag="},
      {"?#", "query= frag="},
      {"/a/b", "path=/a/b"},
  };
  for (const Case& c : cases) {
    UrlLayout layout;
    SplitPath(c.input.data(),
              TextRange(0, static_cast<int32_t>(c.input.size())), &layout.path,
              &layout.query, &layout.fragment);
    EXPECT_EQ(Describe(c.input, layout), c.expected) << c.input;
  }
  UrlLayout layout;
  layout.path = TextRange(1, 1);
  SplitPath("x", TextRange(), &layout.path, &layout.query, &layout.fragment);
  EXPECT_EQ(Describe("x", layout), "");
}

TEST(ReadPortTest, Values) {
  struct Case {
    std::string port;
    int32_t expected;
  };
  const Case cases[] = {
      {"80", 80},
      {"00080", 80},
      {"000", 0},
      {"0", 0},
      {"65535", 65535},
      {"0000065535", 65535},
      {"65536", kPortInvalid},
      {"123456", kPortInvalid},
      {"8a", kPortInvalid},
      {"-1", kPortInvalid},
      {" 80", kPortInvalid},
      {"99999", kPortInvalid},
      {"", kPortAbsent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadPort(c.port.data(),
                       TextRange(0, static_cast<int32_t>(c.port.size()))),
              c.expected)
        << c.port;
  }
  EXPECT_EQ(ReadPort("80", TextRange()), kPortAbsent);
  EXPECT_EQ(ReadPort("x:81/", TextRange(2, 2)), 81);
}

TEST(LocateSchemeTest, Cases) {
  TextRange scheme;
  EXPECT_TRUE(LocateScheme("  ab:c", 6, &scheme));
  EXPECT_EQ(scheme, TextRange(2, 2));
  EXPECT_TRUE(LocateScheme(":x", 2, &scheme));
  EXPECT_EQ(scheme, TextRange(0, 0));
  EXPECT_TRUE(
      LocateScheme("a b:c", 5, &scheme));  // Characters are not examined.
  EXPECT_EQ(scheme, TextRange(0, 3));
  EXPECT_FALSE(LocateScheme("abc", 3, &scheme));
  EXPECT_FALSE(LocateScheme("   ", 3, &scheme));
  EXPECT_FALSE(LocateScheme("", 0, &scheme));
  EXPECT_FALSE(
      LocateScheme("ab:c", 2, &scheme));  // The ":" lies past the length.
}

TEST(StripTabsAndNewlinesTest, Cases) {
  struct Case {
    std::string input;
    std::string expected;
    bool copied;
  };
  const Case cases[] = {
      {"ht\ntp://h/", "http://h/", true},
      {"\th\rt\r\ntp:", "http:", true},
      {"http://h/", "http://h/", false},
      {"data:text/plain,a\nb", "data:text/plain,a\nb", false},
      {"data:\n", "data:\n", false},
      {"data\n:", "data:", true},
      {"\n\t\r", "", true},
  };
  for (const Case& c : cases) {
    RawCanonOutputT<char, 1024> scratch;
    int32_t length = -1;
    const char* result = StripTabsAndNewlines(
        c.input.data(), static_cast<int32_t>(c.input.size()), &scratch,
        &length);
    EXPECT_EQ(std::string(result, static_cast<size_t>(length)), c.expected);
    EXPECT_EQ(result != c.input.data(), c.copied) << c.input;
  }
}

TEST(SplitFileUrlTest, WindowsRules) {
  RunCases(
      SplitFileUrl,
      {
          {"file:///C:/x", "scheme=file path=/C:/x"},
          {"file://server/share/f", "scheme=file host=server path=/share/f"},
          {"file:c:\\x", "scheme=file path=c:\\x"},
          {"file://localhost/c:/x", "scheme=file path=/c:/x"},
          {"file:", "scheme=file"},
          {"file:///x?q#r", "scheme=file path=/x query=q frag=r"},
          {"c:\\dir\\f.txt", "path=c:\\dir\\f.txt"},
          {"C|/x", "path=C|/x"},
          {"/C:/x", "path=C:/x"},
          {"\\\\server\\share", "host=server path=\\share"},
          {"//server", "host=server"},
          {"//server/", "host=server path=/"},
          {"/foo.c:5", "host=foo.c:5"},
          {"foo.c:5", "scheme=foo.c host=5"},
          {"file:////x", "scheme=file host=x"},
          {"file://", "scheme=file"},
          {"file:/x", "scheme=file host=x"},
          {"", ""},
          {"  file:///a  ", "scheme=file path=/a"},
      });
}

TEST(SplitFileSystemUrlTest, InnerUrls) {
  RunCases(
      SplitFileSystemUrl,
      {
          {"filesystem:http://h/temporary/a?q#r",
           "scheme=filesystem path=/a query=q frag=r "
           "inner{scheme=http host=h path=/temporary}"},
          {"filesystem:http://h/temporary/a/b",
           "scheme=filesystem path=/a/b inner{scheme=http host=h "
           "path=/temporary}"},
          {"filesystem:http://h/temporary",
           "scheme=filesystem path= inner{scheme=http host=h path=/temporary}"},
          // A slash after the path does not move the split point.
          {"filesystem:http://h/temporary?q/x#f/g",
           "scheme=filesystem path= query=q/x frag=f/g "
           "inner{scheme=http host=h path=/temporary}"},
          {"filesystem:http://h",
           "scheme=filesystem inner{scheme=http host=h}"},
          {"filesystem:file:///temporary/x",
           "scheme=filesystem path=/x inner{scheme=file path=/temporary}"},
          {"filesystem:filesystem:http://h/x", "scheme=filesystem"},
          {"filesystem:mailto:x", "scheme=filesystem"},
          {"filesystem:http:", "scheme=filesystem"},
          {"filesystem:http", "scheme=filesystem"},
          {"filesystem:", "scheme=filesystem"},
          {"filesystem", ""},
          {"", ""},
      });
}

TEST(SplitFileSystemUrlTest, DropsStaleInnerRecord) {
  UrlLayout layout;
  layout.set_inner_layout(UrlLayout());
  SplitFileSystemUrl("filesystem:about:x", 18, &layout);
  EXPECT_EQ(layout.inner_layout(), nullptr);
}

TEST(SplitMailtoUrlTest, Components) {
  RunCases(SplitMailtoUrl, {
                               {"mailto:a@b?subject=x#y",
                                "scheme=mailto path=a@b query=subject=x#y"},
                               {"mailto:a#b", "scheme=mailto path=a#b"},
                               {"mailto:?x", "scheme=mailto query=x"},
                               {"mailto:", "scheme=mailto"},
                               {"a@b", "path=a@b"},
                               {"", ""},
                           });
}

TEST(SplitPathUrlTest, Components) {
  RunCases(
      SplitPathUrl,
      {
          {"about:blank?x#y", "scheme=about path=blank query=x frag=y"},
          {"data:text/html,<b>x</b>", "scheme=data path=text/html,<b>x</b>"},
          {"javascript:", "scheme=javascript"},
          {":foo", "scheme= path=foo"},
          {"blank", "path=blank"},
          {" about:blank ", "scheme=about path=blank"},
          {"", ""},
      });
}

TEST(SplittersTest, NegativeLengthIsEmpty) {
  for (Splitter split : {SplitStandardUrl, SplitFileUrl, SplitFileSystemUrl,
                         SplitMailtoUrl, SplitPathUrl}) {
    UrlLayout layout;
    split("http://h/", -5, &layout);
    EXPECT_EQ(Describe("", layout), "");
  }
}

}  // namespace
}  // namespace url
