// The process-wide active message catalog and the UI language.
//
//   const std::string language = i18n::Initialize(switch_value);  // once
//   std::string title = i18n::GetMessage(i18n::kMessageProductName);
//   std::string heading = i18n::GetMessageWithArgs(
//       i18n::kMessageErrorPageTitle, {{"{PRODUCT_NAME}", product}});
//   i18n::Deinitialize();  // on every way out of the process
//
// Initialize resolves a language tag to one of the 78 catalogs (see
// Initialize); an unknown or empty tag is no error and gives "en".
//
// Threads: Initialize and Deinitialize run on the main thread only. In
// between, the catalog does not change and any thread may read it without a
// lock. Calling out of that order (reading before Initialize, initializing
// twice, deinitializing without a catalog) is a programming error and stops
// the process with a fatal check.
#ifndef CLIENT_I18N_I18N_H_
#define CLIENT_I18N_I18N_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "absl/types/span.h"
#include "client/i18n/message_catalog.h"

namespace kestrune::desktop::i18n {

// Makes the catalog for `requested_language` (UTF-8, empty when not given)
// active and returns its code. The tag is lower-cased in ASCII; then the whole
// tag, and after it each shorter tag cut at its last "-", is tried as a code
// and as an alias, until one names a catalog; "en" when none does.
std::string Initialize(std::string_view requested_language);

// The active catalog's language code.
std::string GetActiveLanguage();

// The active catalog's text for `id`, with its placeholders.
std::string GetMessage(int32_t id);

// The active catalog's text for `id` with each (placeholder, replacement)
// applied in one left-to-right pass: replaced text is not scanned again, and
// placeholders that do not occur are ignored.
std::string GetMessageWithArgs(
    int32_t id,
    absl::Span<const std::pair<std::string_view, std::string_view>> args);

// Destroys the active catalog.
void Deinitialize();

}  // namespace kestrune::desktop::i18n

#endif  // CLIENT_I18N_I18N_H_
