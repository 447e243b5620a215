// The open-source licences page: links that ask the client to open licence
// folders or files (by licence component number), the page's script source,
// and the embedded browser framework with its version. Returned as a data URL
// (data_url.h); no state, any thread.
#ifndef CLIENT_CEF_PAGES_LICENSES_PAGE_H_
#define CLIENT_CEF_PAGES_LICENSES_PAGE_H_

#include <string>

namespace kestrune::desktop {

// `show_guest_os_licenses` adds the three licence links of the guest system,
// which only make sense once it is set up.
std::string RenderLicensesPage(bool show_guest_os_licenses);

}  // namespace kestrune::desktop

#endif  // CLIENT_CEF_PAGES_LICENSES_PAGE_H_
