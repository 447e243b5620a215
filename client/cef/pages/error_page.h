// The error page: shown when the front-end cannot be loaded or when the
// service asks for it. Texts come from the active message catalog, so the
// catalog must be initialized first (otherwise its fatal check stops the
// process). Every operation returns the page as a data URL (data_url.h),
// keeps no state and may run on any thread while the catalog is active.
//
// Texts that come from outside the client (the service's error code, the
// browser's error text) are HTML-escaped before they are placed: the page can
// call the native bridge, so nothing from outside may add markup or script to
// it. Placeholders inside them stay as they are.
#ifndef CLIENT_CEF_PAGES_ERROR_PAGE_H_
#define CLIENT_CEF_PAGES_ERROR_PAGE_H_

#include <string>
#include <string_view>

namespace kestrune::desktop {

// The error page around `body_fragment` (trusted markup). `connected` picks
// the remote picture; without it the page draws an inline picture and loads
// nothing.
std::string RenderErrorPage(std::string_view body_fragment, bool connected);

// The error page with `error_text` under a sign-out hint; the hint (and its
// sign-out link) only when `connected`.
std::string RenderSignOutErrorPage(std::string_view error_text, bool connected);

// The error page for a service error code: the network-blocker text when the
// code contains "SA200" or "SA20E", the generic text otherwise.
std::string RenderErrorCodePage(std::string_view error_code);

}  // namespace kestrune::desktop

#endif  // CLIENT_CEF_PAGES_ERROR_PAGE_H_
