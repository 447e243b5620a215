#include "client/i18n/message_catalogs.h"

#include <memory>
#include <string_view>

namespace kestrune::desktop::i18n {
namespace {

using Factory = std::unique_ptr<MessageCatalog> (*)();

template <typename Catalog>
std::unique_ptr<MessageCatalog> Make() {
  return std::make_unique<Catalog>();
}

// In row order, which is also the codes' byte order, so that the lookup can
// bisect.
constexpr Factory kFactories[] = {
#define KS_I18N_FACTORY(suffix, code, row) &Make<MessageCatalog_##suffix>,
    KS_I18N_FOR_EACH_LANGUAGE(KS_I18N_FACTORY)
#undef KS_I18N_FACTORY
};
static_assert(sizeof(kFactories) / sizeof(kFactories[0]) == kCatalogCount);

constexpr bool CodesAreSorted() {
  for (int i = 1; i < kCatalogCount; ++i) {
    if (!(std::string_view(kLanguageCodes[i - 1]) <
          std::string_view(kLanguageCodes[i]))) {
      return false;
    }
  }
  return true;
}
static_assert(CodesAreSorted());

}  // namespace

std::unique_ptr<MessageCatalog> CreateMessageCatalog(
    std::string_view language) {
  // Every code is 2, 3, 5 or 6 bytes long ("af", "fil", "en-gb", "es-419").
  switch (language.size()) {
    case 2:
    case 3:
    case 5:
    case 6:
      break;
    default:
      return nullptr;
  }
  int low = 0;
  int high = kCatalogCount;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const std::string_view code = kLanguageCodes[middle];
    if (code == language) return kFactories[middle]();
    if (code < language) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

}  // namespace kestrune::desktop::i18n
