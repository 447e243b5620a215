// Language tags that name a catalog under another code ("nb" is "no",
// "es-mx" is "es-419").
#ifndef CLIENT_I18N_LANGUAGE_ALIASES_H_
#define CLIENT_I18N_LANGUAGE_ALIASES_H_

#include <string_view>

namespace kestrune::desktop::i18n {

// The catalog code for an alias, matched exactly (lower case), or the empty
// view when `candidate` is not an alias.
std::string_view FindLanguageAlias(std::string_view candidate);

}  // namespace kestrune::desktop::i18n

#endif  // CLIENT_I18N_LANGUAGE_ALIASES_H_
