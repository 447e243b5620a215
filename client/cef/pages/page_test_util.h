// Helpers for the pages' tests: decoding a page back from its data URL,
// golden documents, and the message catalog for the duration of a test.
#ifndef CLIENT_CEF_PAGES_PAGE_TEST_UTIL_H_
#define CLIENT_CEF_PAGES_PAGE_TEST_UTIL_H_

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::desktop::testing {

inline constexpr std::string_view kDataUrlPrefix =
    "data:text/html;charset=UTF-8;base64,";

// The HTML inside a data URL made by HtmlToDataUrl; nullopt when the prefix,
// the escaping or the Base64 is wrong.
std::optional<std::string> DecodeDataUrl(std::string_view url);

// Whether `html` equals `golden`. On a difference, writes `html` to the test
// temporary directory as `name` and says where, so that the two can be
// compared.
bool MatchesGolden(std::string_view name, std::string_view golden,
                   const std::string& html);

// Makes `language` the active catalog for the object's lifetime.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(std::string_view language);
  ~ScopedLanguage();
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

}  // namespace kestrune::desktop::testing

#endif  // CLIENT_CEF_PAGES_PAGE_TEST_UTIL_H_
