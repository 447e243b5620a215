/*
 * Builds the front-end home and sign-in URLs from a startup URL, falling back to
 * kDefaultFrontendBaseUrl when the startup URL is not valid. It rewrites the home query so it
 * carries exactly one language parameter, for the active language. The constructor computes both
 * texts once and keeps the canonical sign-in URL. From that URL, GetSignInUrl adds a return URL
 * and a reauth flag on demand. SetLanguageQueryParam rewrites a query to hold the wanted hl= piece
 * and no other, or returns nullopt when nothing needs changing.
 */
#include "client/common/frontend_urls.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/i18n/i18n.h"
#include "third_party/vexlorurl/src/url/canon_output.h"
#include "third_party/vexlorurl/src/url/url_layout.h"
#include "third_party/vexlorurl/src/url/url_replace.h"
#include "third_party/vexlorurl/src/url/url_util.h"

namespace kestrune::desktop {
namespace {

constexpr std::string_view kSignInPath = "/auth/signin";
constexpr std::string_view kLanguageQueryPrefix = "hl=";
constexpr std::string_view kQuerySeparator = "&";
constexpr std::string_view kReturnUrlPrefix = "authUrl=";
constexpr std::string_view kReauthQueryParam = "isReauth=true";

url::CanonicalUrl WithQuery(const url::CanonicalUrl& base,
                            std::string_view query) {
  url::ReplacementSet replacements;
  replacements.Set(url::UrlLayout::kQuery, query);
  return base.WithReplacements(replacements);
}

// The encoder counts in 32-bit lengths; the text is encoded byte by byte, so
// pieces of it encode to the same as the whole.
std::string EncodeUriComponent(std::string_view text) {
  // Pieces of 1 MiB keep each length far below the 32-bit limit.
  constexpr size_t kPiece = size_t{1} << 20;
  std::string encoded;
  url::StdStringCanonOutput output(&encoded);
  for (size_t at = 0; at < text.size(); at += kPiece) {
    const size_t length = std::min(kPiece, text.size() - at);
    url::PercentEncodeComponent(text.data() + at, static_cast<int32_t>(length),
                                &output);
  }
  output.Finish();
  return encoded;
}

void AppendQueryPiece(std::string& query, std::string_view piece) {
  // The separator goes only between pieces, so an empty query gets no leading "&".
  if (!query.empty()) query += kQuerySeparator;
  query += piece;
}

}  // namespace

FrontendUrls::FrontendUrls(std::string_view startup_url)
    : language_query_param_(std::string(kLanguageQueryPrefix) +
                            i18n::GetActiveLanguage()) {
  url::CanonicalUrl home(startup_url);
  if (!home.is_valid()) home = url::CanonicalUrl(kDefaultFrontendBaseUrl);
  url::CanonicalUrl sign_in = home.ResolveReference(kSignInPath);
  // The query is replaced only when the rewrite reports a change. A home URL with no query gets
  // just the language piece.
  if (std::optional<std::string> query = SetLanguageQueryParam(home.query())) {
    home = WithQuery(home, *query);
    sign_in = WithQuery(sign_in, *query);
  }
  home_url_ = home.text();
  sign_in_url_ = sign_in.text();
  sign_in_canonical_url_ = std::move(sign_in);
}

std::optional<std::string> FrontendUrls::SetLanguageQueryParam(
    std::string_view query) const {
  std::vector<std::string_view> pieces;
  bool removed = false;
  bool has_wanted = false;
  size_t start = 0;
  // The "<=" lets a trailing empty piece be visited. Empty pieces from doubled or trailing
  // separators are dropped. Example: with "hl=en" wanted, "a=1&&hl=fr" keeps a=1, drops hl=fr and
  // yields "a=1&hl=en".
  while (start <= query.size()) {
    size_t end = query.find(kQuerySeparator, start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + kQuerySeparator.size();
    if (piece.empty()) continue;
    if (piece == language_query_param_) {
      has_wanted = true;
    } else if (piece.substr(0, kLanguageQueryPrefix.size()) ==
               kLanguageQueryPrefix) {
      removed = true;
      continue;
    }
    pieces.push_back(piece);
  }
  // Returns nullopt only when the wanted piece is there and no other hl= piece was found. Repeats
  // of the wanted piece are kept, since they count as present rather than removed.
  if (!removed && has_wanted) return std::nullopt;
  std::string result;
  for (std::string_view piece : pieces) AppendQueryPiece(result, piece);
  if (!has_wanted) AppendQueryPiece(result, language_query_param_);
  return result;
}

std::string FrontendUrls::GetSignInUrl(std::string_view return_url,
                                       bool reauth) const {
  // With neither extra, the precomputed text is returned. Otherwise the pieces are appended to the
  // sign-in query, the return URL before the reauth flag.
  if (return_url.empty() && !reauth) return sign_in_url_;
  std::string query = sign_in_canonical_url_.query();
  if (!return_url.empty()) {
    AppendQueryPiece(
        query, std::string(kReturnUrlPrefix) + EncodeUriComponent(return_url));
  }
  if (reauth) AppendQueryPiece(query, kReauthQueryParam);
  return WithQuery(sign_in_canonical_url_, query).text();
}

}  // namespace kestrune::desktop
