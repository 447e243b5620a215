/*
 * Checks how Initialize resolves tags (table cases, an embedded NUL, and random tags), how
 * messages are read and placeholders replaced, that out-of-order calls stop the process, and that
 * the catalog can be set up again. ScopedI18n pairs each Initialize with a Deinitialize, because
 * the global catalog must be empty before the next Initialize or its check fails.
 */
#include "client/i18n/i18n.h"

#include <cstdint>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/i18n/message_catalog.h"
#include "client/i18n/message_table.h"
#include "gtest/gtest.h"

namespace kestrune::desktop::i18n {
namespace {

// Keeps the process-wide catalog balanced across tests, also when an
// expectation fails half-way.
class ScopedI18n {
 public:
  // Initialize runs in the member initializer, so the resolved code is captured at construction.
  explicit ScopedI18n(std::string_view tag) : language_(Initialize(tag)) {}
  // Runs even when an expectation fails, keeping the global empty for the next case.
  ~ScopedI18n() { Deinitialize(); }
  const std::string& language() const { return language_; }

 private:
  std::string language_;
};

struct ResolveCase {
  std::string_view tag;
  std::string_view language;
};

TEST(I18nInitializeTest, ResolvesTagsThroughCodesAliasesAndCuts) {
  // Each row holds the requested tag and the code expected back; the comments inside trace the
  // cuts and aliases that lead there.
  const ResolveCase kCases[] = {
      // Nothing usable: English.
      {"", "en"},
      {"xx", "en"},
      {"EN-us", "en"},
      // Regions the catalogs have, in any case, and longer tags cut back.
      {"en-GB", "en-gb"},
      {"en-gb-oxendict", "en-gb"},
      {"es-419", "es-419"},
      {"fr-CA", "fr-ca"},
      {"pt-BR", "pt"},
      {"pt-PT", "pt-pt"},
      {"zh-HK", "zh-hk"},
      {"zh-Hant-HK", "zh"},  // zh-hant-hk, zh-hant, then zh.
      {"or", "or"},
      // Aliases, also for a candidate left after a cut.
      {"es-MX", "es-419"},
      {"es-US", "es"},
      {"nb-NO", "no"},  // nb-no fails, nb is an alias.
      {"nn", "no"},
      {"tl", "fil"},
      {"fil-PH", "fil"},
      {"in", "id"},
      {"mo", "ro"},
      {"zh-MO", "zh-tw"},
      {"zh-mo-xx", "zh-tw"},
      // "_" is not a separator; hyphens at either end.
      {"zh_TW", "en"},
      {"en_GB", "en"},
      {"de-", "de"},
      {"-de", "en"},
      {"--", "en"},
      {"de--", "de"},
      // Only ASCII letters are folded; other bytes stay and fail to match.
      {"D\xC3\x89", "en"},
  };
  // Each iteration builds and destroys its own ScopedI18n, so every row starts with no catalog.
  for (const ResolveCase& test_case : kCases) {
    SCOPED_TRACE(std::string(test_case.tag));
    ScopedI18n i18n(test_case.tag);
    EXPECT_EQ(i18n.language(), test_case.language);
    EXPECT_EQ(GetActiveLanguage(), test_case.language);
  }
}

TEST(I18nInitializeTest, EmbeddedNulIsPartOfTheTag) {
  // The tag is a view, not a C string: "de\0" must not read as "de".
  ScopedI18n i18n(std::string_view("de\0x", 4));
  EXPECT_EQ(i18n.language(), "en");
}

TEST(I18nInitializeTest, RandomTagsAlwaysResolveToACatalog) {
  // The property is that the result is exactly one of the known catalog codes.
  const std::set<std::string> codes(std::begin(kLanguageCodes),
                                    std::end(kLanguageCodes));
  // A fixed seed makes a failing tag reproducible.
  std::mt19937 random(17987);
  // Mostly bytes that build plausible tags, so that cuts and aliases are
  // exercised, plus any byte at all.
  constexpr std::string_view kAlphabet = "-_-aeEnNsSzZhHtTwWbBoOrRlL419";
  for (int round = 0; round < 20000; ++round) {
    std::string tag;
    // Lengths 0 to 12, so empty tags are included.
    const int length = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < length; ++i) {
      // About one byte in eight is any value at all, including NUL and bytes that are not ASCII.
      if (random() % 8 == 0) {
        tag += static_cast<char>(random() % 256);
      } else {
        tag += kAlphabet[random() % kAlphabet.size()];
      }
    }
    ScopedI18n i18n(tag);
    // ASSERT stops at the first bad tag instead of reporting thousands of failures.
    ASSERT_EQ(codes.count(i18n.language()), 1u) << tag;
  }
}

TEST(I18nMessageTest, ReadsTheActiveCatalog) {
  {
    ScopedI18n i18n("en");
    EXPECT_EQ(GetMessage(kMessageProductName), "Vexlor Orrendel");
    EXPECT_EQ(GetMessage(kMessageTryAgain), "Try again");
    // Ids the catalog lacks, negative ones and INT32_MIN included, read as empty rather than
    // failing.
    EXPECT_EQ(GetMessage(17986), "");
    EXPECT_EQ(GetMessage(17996), "");
    EXPECT_EQ(GetMessage(-1), "");
    EXPECT_EQ(GetMessage(INT32_MIN), "");
  }
  {
    // "de-at" is cut back to "de".
    ScopedI18n i18n("de-AT");
    EXPECT_EQ(GetMessage(kMessageTryAgain), "Noch einmal versuchen");
  }
}

struct ReplaceCase {
  const char* name;
  int32_t id;
  std::vector<std::pair<std::string_view, std::string_view>> args;
  std::string_view expected;
};

TEST(I18nMessageTest, ReplacesPlaceholdersInOnePass) {
  // Each row gives a case name, a message id, the pairs to apply, and the expected text.
  const ReplaceCase kCases[] = {
      {"single placeholder",
       kMessageErrorPageTitle,
       {{"{PRODUCT_NAME}", "X"}},
       "Couldn\xE2\x80\x99t open X"},
      {"inserted text is not scanned again",
       kMessageErrorPageTitle,
       {{"{PRODUCT_NAME}", "{PRODUCT_NAME}!"}},
       "Couldn\xE2\x80\x99t open {PRODUCT_NAME}!"},
      {"placeholders that do not occur are ignored",
       kMessageErrorPageTitle,
       {{"{ERROR_CODE}", "E"}, {"{PRODUCT_NAME}", "P"}},
       "Couldn\xE2\x80\x99t open P"},
      {"no pairs leave the message as it is",
       kMessageErrorPageTitle,
       {},
       "Couldn\xE2\x80\x99t open {PRODUCT_NAME}"},
      {"a replacement that forms a placeholder with the text after it",
       kMessageSignOutHint,
       {{"{SIGN_OUT_LINK_BEGIN}", "{SIGN_OUT_LINK_END"},
        {"{SIGN_OUT_LINK_END}", "]"}},
       "If you continue to see this error, try {SIGN_OUT_LINK_ENDsigning "
       "out]. If you sign out, all of your games will be uninstalled."},
      {"unknown ids read as empty", 17996, {{"{PRODUCT_NAME}", "X"}}, ""},
  };
  // One English catalog serves every row.
  ScopedI18n i18n("en");
  for (const ReplaceCase& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(GetMessageWithArgs(test_case.id, test_case.args),
              test_case.expected);
  }
}

TEST(I18nMessageTest, EarliestOccurrenceWinsAcrossPlaceholders) {
  // The ERROR_CODE pair inserts a placeholder that must stay literal, which shows that inserted
  // text is not scanned again.
  ScopedI18n i18n("en");
  // "{LIST_ITEM_BEGIN}" comes before "{SIGN_OUT_LINK_BEGIN}" in the text of
  // 17991's second item, whatever the order of the pairs.
  const std::string message = GetMessageWithArgs(
      kMessageErrorCodeGeneric, {{"{SIGN_OUT_LINK_BEGIN}", "<a>"},
                                 {"{LIST_ITEM_BEGIN}", "<li>"},
                                 {"{ERROR_CODE}", "{LIST_ITEM_BEGIN}"}});
  // "<li><a>" shows both replacements were applied side by side in text order.
  EXPECT_NE(message.find("<li><a>Sign out"), std::string::npos) << message;
  EXPECT_NE(message.find("(error code {LIST_ITEM_BEGIN})"), std::string::npos)
      << message;
}

using I18nDeathTest = ::testing::Test;

// Each EXPECT_DEATH runs its statement in a child process, so the parent's catalog stays empty
// even after the final block initializes one.
TEST_F(I18nDeathTest, CallsOutOfOrderStopTheProcess) {
  EXPECT_DEATH(GetActiveLanguage(),
               "Check failed: g_message_catalog != nullptr Must initialize "
               "I18N before accessing active language");
  EXPECT_DEATH(GetMessage(kMessageProductName),
               "Check failed: g_message_catalog != nullptr Must initialize "
               "I18N before accessing messages");
  EXPECT_DEATH(GetMessageWithArgs(kMessageErrorPageTitle, {}),
               "Must initialize I18N before accessing messages");
  EXPECT_DEATH(Deinitialize(),
               "Check failed: g_message_catalog != nullptr Must initialize "
               "I18N before deinitializing");
  // The first Initialize succeeds; the second hits the check because nothing was deinitialized in
  // between.
  EXPECT_DEATH(
      {
        Initialize("en");
        Initialize("de");
      },
      "Check failed: g_message_catalog == nullptr Must deinitialize I18N "
      "before initializing again");
}

TEST(I18nLifecycleTest, InitializeAgainAfterDeinitialize) {
  // Each Initialize returns the code it resolved.
  EXPECT_EQ(Initialize("de"), "de");
  Deinitialize();
  EXPECT_EQ(Initialize("fr"), "fr");
  // The French text shows that the new catalog, not the old one, is active.
  EXPECT_EQ(GetMessage(kMessageTryAgain), "Réessayer");
  Deinitialize();
}

}  // namespace
}  // namespace kestrune::desktop::i18n
