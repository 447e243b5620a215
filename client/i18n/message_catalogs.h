// The 78 catalogs and the factory that picks one by exact language code.
//
// Each catalog class reads its own row of the message table
// (message_table.h); the classes differ only in that row.
#ifndef CLIENT_I18N_MESSAGE_CATALOGS_H_
#define CLIENT_I18N_MESSAGE_CATALOGS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/i18n/message_catalog.h"
#include "client/i18n/message_table.h"

namespace kestrune::desktop::i18n {

namespace internal {

// A catalog over row `kRow` of the message table.
template <int kRow>
class TableCatalog : public MessageCatalog {
 public:
  static_assert(kRow >= 0 && kRow < kCatalogCount);

  std::string GetLanguage() const override {
    return std::string(kLanguageCodes[kRow]);
  }

  std::string GetMessage(int32_t id) const override {
    const uint32_t index =
        static_cast<uint32_t>(id) - static_cast<uint32_t>(kFirstMessageId);
    if (index > static_cast<uint32_t>(kMessageCount - 1)) return std::string();
    return std::string(kMessageTable[kRow][index]);
  }
};

}  // namespace internal

// One class per language; the suffix is the code with "-" as "_" and the
// region in capitals, and "or" is "oriya".
#define KS_I18N_DECLARE_CATALOG(suffix, code, row) \
  class MessageCatalog_##suffix final : public internal::TableCatalog<row> {};
KS_I18N_FOR_EACH_LANGUAGE(KS_I18N_DECLARE_CATALOG)
#undef KS_I18N_DECLARE_CATALOG

// A new catalog whose language code is exactly `language` (byte for byte,
// case-sensitive), or null when no catalog has that code.
std::unique_ptr<MessageCatalog> CreateMessageCatalog(std::string_view language);

}  // namespace kestrune::desktop::i18n

#endif  // CLIENT_I18N_MESSAGE_CATALOGS_H_
