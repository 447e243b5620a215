// Built-in pages travel as data URLs, so that showing one needs no server and
// nothing on disk.
#ifndef CLIENT_CEF_PAGES_DATA_URL_H_
#define CLIENT_CEF_PAGES_DATA_URL_H_

#include <string>
#include <string_view>

namespace kestrune::desktop {

// "data:text/html;charset=UTF-8;base64," and `html` in standard Base64 with
// "=" padding, escaped as a query value: "+", "/" and "=" appear as %2B, %2F
// and %3D, so the URL survives being passed on as a query component.
std::string HtmlToDataUrl(std::string_view html);

}  // namespace kestrune::desktop

#endif  // CLIENT_CEF_PAGES_DATA_URL_H_
