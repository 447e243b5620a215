/*
 * Maps a language tag that has no catalog of its own to the catalog code that serves it, using a
 * constant table searched by bisection. The two static_asserts check the row count and the strict
 * order of aliases at compile time, so a misplaced or duplicate row fails the build rather than
 * the lookup.
 */
#include "client/i18n/language_aliases.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kestrune::desktop::i18n {
namespace {

struct LanguageAlias {
  std::string_view alias;
  std::string_view code;
};

// Sorted by alias for the binary search.
constexpr LanguageAlias kLanguageAliases[] = {
    {"es-ar", "es-419"}, {"es-bo", "es-419"}, {"es-cl", "es-419"},
    {"es-co", "es-419"}, {"es-cr", "es-419"}, {"es-cu", "es-419"},
    {"es-ec", "es-419"}, {"es-gt", "es-419"}, {"es-hn", "es-419"},
    {"es-mx", "es-419"}, {"es-ni", "es-419"}, {"es-pa", "es-419"},
    {"es-pe", "es-419"}, {"es-pr", "es-419"}, {"es-py", "es-419"},
    {"es-sv", "es-419"}, {"es-uy", "es-419"}, {"es-ve", "es-419"},
    {"in", "id"},        {"mo", "ro"},        {"nb", "no"},
    {"nn", "no"},        {"tl", "fil"},       {"zh-mo", "zh-tw"},
};
static_assert(std::size(kLanguageAliases) == 24);

constexpr bool AliasesAreSorted() {
  for (size_t i = 1; i < std::size(kLanguageAliases); ++i) {
    // Strict "<" also rejects two equal neighbours, so a duplicate alias fails the static_assert
    // below.
    if (!(kLanguageAliases[i - 1].alias < kLanguageAliases[i].alias)) {
      return false;
    }
  }
  return true;
}
static_assert(AliasesAreSorted());

}  // namespace

std::string_view FindLanguageAlias(std::string_view candidate) {
  const auto* end = std::end(kLanguageAliases);
  // lower_bound gives the first row whose alias is not less than `candidate`; for "es" that is
  // "es-ar".
  const auto* found =
      std::lower_bound(std::begin(kLanguageAliases), end, candidate,
                       [](const LanguageAlias& row, std::string_view key) {
                         return row.alias < key;
                       });
  // The exact compare turns that near hit into a miss, so "es" yields the empty view while "es-mx"
  // yields "es-419". The result views static data and never dangles.
  if (found == end || found->alias != candidate) return {};
  return found->code;
}

}  // namespace kestrune::desktop::i18n
