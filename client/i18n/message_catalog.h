// The client's own user-visible texts, one compiled-in catalog per language.
//
// Every catalog holds the same nine messages, looked up by numeric id. Texts
// carry placeholders in braces ("{PRODUCT_NAME}", "{ERROR_CODE}", ...) that
// the caller replaces; a catalog never does. Catalogs have no state: all texts
// are constant data, and each call returns a fresh copy.
#ifndef CLIENT_I18N_MESSAGE_CATALOG_H_
#define CLIENT_I18N_MESSAGE_CATALOG_H_

#include <cstdint>
#include <string>

namespace kestrune::desktop::i18n {

// The message ids, in table order.
inline constexpr int32_t kMessageProductName = 17987;
inline constexpr int32_t kMessageProductNameBeta = 17988;
inline constexpr int32_t kMessageCouldNotOpen = 17989;
inline constexpr int32_t kMessageErrorPageTitle = 17990;
inline constexpr int32_t kMessageErrorCodeGeneric = 17991;
inline constexpr int32_t kMessageErrorCodeNetworkBlocker = 17992;
inline constexpr int32_t kMessageSignOutHint = 17993;
inline constexpr int32_t kMessageTryAgain = 17994;
inline constexpr int32_t kMessageSubmitFeedback = 17995;

inline constexpr int32_t kFirstMessageId = kMessageProductName;
inline constexpr int kMessageCount = 9;

class MessageCatalog {
 public:
  virtual ~MessageCatalog() = default;

  // The language code, lower case with "-" before the region ("en-gb").
  virtual std::string GetLanguage() const = 0;

  // The UTF-8 text of message `id`; the empty string for an id that is not
  // one of the nine.
  virtual std::string GetMessage(int32_t id) const = 0;
};

}  // namespace kestrune::desktop::i18n

#endif  // CLIENT_I18N_MESSAGE_CATALOG_H_
