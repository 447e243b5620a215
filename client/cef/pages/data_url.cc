/*
 * Encodes the HTML bytes as Base64 with the framework's parser, then percent-escapes that text
 * into a data URL.
 */
#include "client/cef/pages/data_url.h"

#include <string>
#include <string_view>

#include "platform/cef/cef_parser.h"
#include "platform/cef/cef_string.h"

namespace kestrune::desktop {

std::string HtmlToDataUrl(std::string_view html) {
  // Bytes pass as given, embedded NULs included.
  const CefString base64 = CefBase64Encode(html.data(), html.size());
  return "data:text/html;charset=UTF-8;base64," +
         CefURIEncode(base64, /*use_plus=*/false).ToString();
}

}  // namespace kestrune::desktop
