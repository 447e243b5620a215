// The front-end's URLs, fixed once at start-up from the "startup_url" switch:
// the home URL, the sign-in URL (with an optional return URL and a
// re-authentication mark), and the "hl=" language component every front-end
// URL carries.
//
// Built on the main thread after i18n::Initialize (the language component
// takes the active language) and read-only afterwards, so any thread may use
// it; the client handler calls SetLanguageQueryParam on the IO thread.
#ifndef CLIENT_COMMON_FRONTEND_URLS_H_
#define CLIENT_COMMON_FRONTEND_URLS_H_

#include <optional>
#include <string>
#include <string_view>

#include "third_party/vexlorurl/src/url/canonical_url.h"

namespace kestrune::desktop {

// Where the front-end lives when "startup_url" is absent or not a URL.
inline constexpr char kDefaultFrontendBaseUrl[] =
    "https://orrendel.vexlor.example/vexlororrendelfe/";
// Deep links are the home URL resolved against this path, with the link as
// the "continue" query value.
inline constexpr char kFrontendDeepLinkPath[] = "/vexlororrendelfe/deeplink";
inline constexpr char kFrontendDeepLinkQueryPrefix[] = "?continue=";

class FrontendUrls {
 public:
  // `startup_url` is the switch's value, empty when the switch is absent. Any
  // valid URL is taken as the home URL, whatever its scheme and host.
  explicit FrontendUrls(std::string_view startup_url);

  FrontendUrls(const FrontendUrls&) = delete;
  FrontendUrls& operator=(const FrontendUrls&) = delete;

  // The home URL's canonical text, with the language component.
  const std::string& GetHomeUrl() const { return home_url_; }

  // Given a query (without "?"), the query with exactly this set's language
  // component: other "hl=" pieces are dropped and the wanted one appended when
  // missing. Empty pieces go too when the query is rewritten. Returns nullopt
  // when the query already holds the wanted piece and no other "hl=" piece.
  std::optional<std::string> SetLanguageQueryParam(
      std::string_view query) const;

  // The sign-in URL to open: with "authUrl=" and `return_url` (encoded as a
  // URI component) when it is not empty, and "isReauth=true" when `reauth`.
  std::string GetSignInUrl(std::string_view return_url, bool reauth) const;

 private:
  std::string language_query_param_;
  std::string home_url_;
  std::string sign_in_url_;
  url::CanonicalUrl sign_in_canonical_url_;
};

}  // namespace kestrune::desktop

#endif  // CLIENT_COMMON_FRONTEND_URLS_H_
