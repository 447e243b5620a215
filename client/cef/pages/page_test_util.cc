/*
 * Helpers for the page tests. DecodeDataUrl checks the prefix, turns each "%XX" escape back into a
 * character, then Base64-decodes the result. MatchesGolden saves a differing page to the test temp
 * directory. ScopedLanguage initializes the i18n catalog and deinitializes it when the object is
 * destroyed.
 */
#include "client/cef/pages/page_test_util.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "client/i18n/i18n.h"
#include "gtest/gtest.h"

namespace kestrune::desktop::testing {
namespace {

// Any other character gives -1, including lower-case hex, and DecodeDataUrl then rejects the URL.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // Lower case is not what the encoder writes.
}

}  // namespace

std::optional<std::string> DecodeDataUrl(std::string_view url) {
  if (url.substr(0, kDataUrlPrefix.size()) != kDataUrlPrefix) {
    return std::nullopt;
  }
  std::string base64;
  for (size_t i = kDataUrlPrefix.size(); i < url.size(); ++i) {
    if (url[i] != '%') {
      base64 += url[i];
      continue;
    }
    // Two characters must follow the '%', so a URL ending in "%2" fails.
    if (i + 2 >= url.size()) return std::nullopt;
    const int high = HexValue(url[i + 1]);
    const int low = HexValue(url[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "%2B" gives 2*16+11 = 43, which is '+'.
    base64 += static_cast<char>(high * 16 + low);
    // The loop's increment then steps past the second digit.
    i += 2;
  }
  std::string html;
  if (!absl::Base64Unescape(base64, &html)) return std::nullopt;
  // Base64Unescape also accepts text without padding; the encoder pads.
  if (base64.size() % 4 != 0) return std::nullopt;
  return html;
}

bool MatchesGolden(std::string_view name, std::string_view golden,
                   const std::string& html) {
  // On a match nothing is written.
  if (golden == html) return true;
  const std::filesystem::path actual =
      std::filesystem::path(::testing::TempDir()) /
      (std::string(name) + ".actual");
  // The stream is temporary, so it is flushed and closed before the message below. Binary mode
  // keeps the line feeds as they are.
  std::ofstream(actual, std::ios::binary) << html;
  std::cerr << "Page " << name << " differs from its golden; it is in "
            << actual << "\n";
  return false;
}

ScopedLanguage::ScopedLanguage(std::string_view language) {
  i18n::Initialize(language);
}

ScopedLanguage::~ScopedLanguage() { i18n::Deinitialize(); }

}  // namespace kestrune::desktop::testing
