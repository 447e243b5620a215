/*
 * Checks all 78 catalogs against a hand-written code list and English texts rebuilt here. Each
 * catalog must be created by its exact code and return empty text outside the nine ids. Each
 * message must be valid UTF-8 with no HTML-special characters, and must carry the English
 * placeholders with the same counts. The en and en-gb texts must match the rebuilt English
 * exactly, and the other catalogs must differ from it in the sentence messages. Near-miss codes
 * and aliases must give no catalog, and the generated class names must report their codes.
 */
#include "client/i18n/message_catalogs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"

namespace kestrune::desktop::i18n {
namespace {

// Written out here rather than taken from the table, so that a code lost or
// misspelled there fails.
constexpr std::string_view kCodes[] = {
    "af", "am", "ar",  "as", "az",    "be",    "bg",    "bn",     "bs", "ca",
    "cs", "da", "de",  "el", "en",    "en-gb", "es",    "es-419", "et", "eu",
    "fa", "fi", "fil", "fr", "fr-ca", "gl",    "gu",    "he",     "hi", "hr",
    "hu", "hy", "id",  "is", "it",    "ja",    "ka",    "kk",     "km", "kn",
    "ko", "ky", "lo",  "lt", "lv",    "mk",    "ml",    "mr",     "ms", "ne",
    "nl", "no", "or",  "pa", "pl",    "pt",    "pt-pt", "ro",     "ru", "si",
    "sk", "sl", "sq",  "sr", "sv",    "sw",    "ta",    "te",     "th", "tr",
    "uk", "ur", "uz",  "vi", "zh",    "zh-hk", "zh-tw", "zu",
};
static_assert(std::size(kCodes) == 78);

// The English texts, in id order from 17987.
std::vector<std::string> EnglishMessages(bool british) {
  // The line feed and ten spaces that join lines of the two long messages; the test below splits
  // on the same separator to count 7 and 11 lines.
  const std::string kIndent = "\n          ";
  // Seven lines; the British variant differs only by "so that" in the last one.
  const std::vector<std::string> generic = {
      "To fix it, try these options:",
      "{LIST_BEGIN}",
      "{LIST_ITEM_BEGIN}Try again.{LIST_ITEM_END}",
      "{LIST_ITEM_BEGIN}{SIGN_OUT_LINK_BEGIN}Sign out{SIGN_OUT_LINK_END}, then "
      "sign in again. If you sign out, all of your games will be "
      "uninstalled.{LIST_ITEM_END}",
      "{LIST_ITEM_BEGIN}Re-install Orrendel.{LIST_ITEM_END}",
      "{LIST_END}",
      british ? "If none of those options work, we\xE2\x80\x99"
                "d appreciate "
                "your feedback so that we can identify the issue and fix it. "
                "(error code {ERROR_CODE})"
              : "If none of those options work, we\xE2\x80\x99"
                "d appreciate "
                "your feedback so we can identify the issue and fix it. "
                "(error code {ERROR_CODE})",
  };
  const std::vector<std::string> blocker = {
      "A firewall or other blocker in your network is preventing "
      "communication with Vexlor Orrendel. ",
      "{CONTACT_HELP_LINK_BEGIN}Contact support{CONTACT_HELP_LINK_END} for "
      "help.",
      "{LINE_BREAK}",
      "{LINE_BREAK}",
      "You might also try one of these options:",
      "{LIST_BEGIN}",
      "{LIST_ITEM_BEGIN}Restart Vexlor Orrendel{LIST_ITEM_END}",
      "{LIST_ITEM_BEGIN}Reboot your machine{LIST_ITEM_END}",
      "{LIST_ITEM_BEGIN}Reinstall the Orrendel app and your games "
      "{LIST_ITEM_END}",
      "{LIST_END}",
      "(code {ERROR_CODE})",
  };
  // Index is id minus 17987. Index 3 uses a straight apostrophe for British; with the last generic
  // line, that gives the two differences counted in EnglishMessages-based checks.
  return {
      "Vexlor Orrendel",
      "Vexlor Orrendel beta",
      "Couldn\xE2\x80\x99t open Orrendel",
      british ? "Couldn't open {PRODUCT_NAME}"
              : "Couldn\xE2\x80\x99t open {PRODUCT_NAME}",
      absl::StrJoin(generic, kIndent),
      absl::StrJoin(blocker, kIndent),
      "If you continue to see this error, try {SIGN_OUT_LINK_BEGIN}signing "
      "out{SIGN_OUT_LINK_END}. If you sign out, all of your games will be "
      "uninstalled.",
      "Try again",
      "Submit feedback",
  };
}

// Counts each "{NAME}" (capitals and "_") in `text`.
std::map<std::string, int> Placeholders(const std::string& text) {
  std::map<std::string, int> counts;
  // Keys keep their braces, so "{LIST_ITEM_BEGIN}Try again.{LIST_ITEM_END}" gives one
  // "{LIST_ITEM_BEGIN}" and one "{LIST_ITEM_END}".
  size_t open = text.find('{');
  while (open != std::string::npos) {
    size_t end = open + 1;
    while (end < text.size() &&
           ((text[end] >= 'A' && text[end] <= 'Z') || text[end] == '_')) {
      ++end;
    }
    // A name must be non-empty and closed at once by "}": "{}", "{Ab}" and an unclosed "{ERROR"
    // are not counted.
    if (end < text.size() && text[end] == '}' && end > open + 1) {
      ++counts[text.substr(open, end + 1 - open)];
    }
    // Searching from open + 1 still finds a "{" that sits inside a rejected run, as in "{{NAME}".
    open = text.find('{', open + 1);
  }
  return counts;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = text[i];
    int length;
    uint32_t code_point;
    // The lead byte's high bits set the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four;
    // a stray continuation byte or 0xF8 and above reach the final else.
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const unsigned char next = text[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // Indexed by length, entries 0 and 1 unused; this rejects overlong forms, e.g. C0 80 decodes
    // to 0, below 0x80.
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Also rejects values past the Unicode range and UTF-16 surrogate halves.
    if (code_point < kMinimum[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

TEST(MessageCatalogsTest,
     EveryCatalogHoldsTheNineMessagesWithTheirPlaceholders) {
  const std::vector<std::string> english = EnglishMessages(false);
  for (std::string_view code : kCodes) {
    SCOPED_TRACE(std::string(code));
    std::unique_ptr<MessageCatalog> catalog = CreateMessageCatalog(code);
    ASSERT_NE(catalog, nullptr);
    EXPECT_EQ(catalog->GetLanguage(), code);
    // 17986 and 17996 sit just outside the nine ids; 0 is far below them and checks the lower side
    // too.
    EXPECT_EQ(catalog->GetMessage(17986), "");
    EXPECT_EQ(catalog->GetMessage(17996), "");
    EXPECT_EQ(catalog->GetMessage(0), "");
    for (int index = 0; index < 9; ++index) {
      SCOPED_TRACE(17987 + index);
      const std::string message = catalog->GetMessage(17987 + index);
      EXPECT_FALSE(message.empty());
      EXPECT_TRUE(IsValidUtf8(message));
      // The pages place messages in HTML, some inside attribute values.
      EXPECT_EQ(message.find_first_of("\"<>&"), std::string::npos);
      EXPECT_EQ(Placeholders(message), Placeholders(english[index]));
      // No brace outside a placeholder: the caller would leave it in the page.
      int braces = 0;
      for (char c : message) braces += (c == '{' || c == '}');
      int placeholder_count = 0;
      for (const auto& [name, count] : Placeholders(message)) {
        placeholder_count += count;
      }
      // Each counted placeholder holds exactly two braces, so any stray "{" or "}" makes the
      // totals unequal.
      EXPECT_EQ(braces, 2 * placeholder_count);
    }
    // The long messages keep the English layout of lines.
    EXPECT_EQ(std::vector<std::string>(
                  absl::StrSplit(catalog->GetMessage(17991), "\n          "))
                  .size(),
              7u);
    // The blocker message keeps its eleven lines, including the two "{LINE_BREAK}" lines.
    EXPECT_EQ(std::vector<std::string>(
                  absl::StrSplit(catalog->GetMessage(17992), "\n          "))
                  .size(),
              11u);
  }
}

TEST(MessageCatalogsTest, EnglishCatalogsAreExact) {
  const std::vector<std::string> english = EnglishMessages(false);
  const std::vector<std::string> british = EnglishMessages(true);
  std::unique_ptr<MessageCatalog> en = CreateMessageCatalog("en");
  std::unique_ptr<MessageCatalog> en_gb = CreateMessageCatalog("en-gb");
  ASSERT_NE(en, nullptr);
  ASSERT_NE(en_gb, nullptr);
  for (int index = 0; index < 9; ++index) {
    SCOPED_TRACE(17987 + index);
    EXPECT_EQ(en->GetMessage(17987 + index), english[index]);
    EXPECT_EQ(en_gb->GetMessage(17987 + index), british[index]);
  }
  // en-gb differs from en in exactly two messages.
  int differing = 0;
  for (int index = 0; index < 9; ++index)
    differing += english[index] != british[index];
  // Confirms that the reference really has the two British differences, so the exact en-gb check
  // above is not just a copy of en.
  EXPECT_EQ(differing, 2);
}

TEST(MessageCatalogsTest, OtherCatalogsAreTranslated) {
  const std::vector<std::string> english = EnglishMessages(false);
  for (std::string_view code : kCodes) {
    if (code == "en" || code == "en-gb") continue;
    SCOPED_TRACE(std::string(code));
    std::unique_ptr<MessageCatalog> catalog = CreateMessageCatalog(code);
    ASSERT_NE(catalog, nullptr);
    // The product name may stay as it is; the sentences may not.
    for (int32_t id : {17990, 17991, 17992, 17993}) {
      EXPECT_NE(catalog->GetMessage(id), english[id - 17987]) << id;
    }
  }
}

TEST(MessageCatalogsTest, OnlyExactCodesGiveACatalog) {
  // Covers case and separator variants, stray spaces, aliases (the factory does no alias lookup),
  // the class suffix "oriya", and near misses of each accepted length. "es-4190" is cut by the
  // length switch; "en" followed by a NUL is three bytes and must not match "en".
  const std::string_view kRejected[] = {
      "",        "e",
      "EN",      "En",
      "en-GB",   "en_gb",
      "en-",     " en",
      "en ",     "nb",
      "tl",      "in",
      "es-mx",   "zh-mo",
      "oriya",   "es-4190",
      "zh-hant", "zzz",
      "zz",      "es-41",
      "fr-caa",  std::string_view("en\0", 3),
  };
  for (std::string_view code : kRejected) {
    SCOPED_TRACE(std::string(code));
    EXPECT_EQ(CreateMessageCatalog(code), nullptr);
  }
}

// The suffix is the code with "-" as "_" and the region in capitals, except "or", which becomes
// "oriya".
TEST(MessageCatalogsTest, ClassNamesFollowTheCodes) {
  const struct {
    std::unique_ptr<MessageCatalog> catalog;
    std::string_view code;
  } kCases[] = {
      {std::make_unique<MessageCatalog_en>(), "en"},
      {std::make_unique<MessageCatalog_en_GB>(), "en-gb"},
      {std::make_unique<MessageCatalog_es_419>(), "es-419"},
      {std::make_unique<MessageCatalog_fr_CA>(), "fr-ca"},
      {std::make_unique<MessageCatalog_pt_PT>(), "pt-pt"},
      {std::make_unique<MessageCatalog_zh_HK>(), "zh-hk"},
      {std::make_unique<MessageCatalog_zh_TW>(), "zh-tw"},
      {std::make_unique<MessageCatalog_oriya>(), "or"},
      {std::make_unique<MessageCatalog_fil>(), "fil"},
  };
  for (const auto& test_case : kCases) {
    EXPECT_EQ(test_case.catalog->GetLanguage(), test_case.code);
  }
}

}  // namespace
}  // namespace kestrune::desktop::i18n
