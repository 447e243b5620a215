/*
 * Builds the open-source licences page as HTML and returns it as a data URL. A single format
 * template takes three arguments: the shared page head, an optional block of guest-system licence
 * links, and the embedded framework's version from its compile-time version macros. The list items
 * act only through onclick handlers that call page script functions, and the back button steps
 * back in browser history. Nothing is cached; each call formats and encodes the whole page again.
 */
#include "client/cef/pages/licenses_page.h"

#include <string>

#include "absl/strings/str_format.h"
#include "client/cef/pages/data_url.h"
#include "client/cef/pages/page_head.h"
#include "platform/cef/cef_version.h"

namespace kestrune::desktop {
namespace {

// Lines joined by line feeds, starting with one; the arguments are the head,
// the guest-system links (or nothing) and the framework version.
constexpr char kLicensesPageTemplate[] =
    "\n"
    "<html>%s\n"
    "<body>\n"
    "  <div class=\"container links\">\n"
    "    <div>\n"
    "      <button class=\"back_btn\" onclick=\"history.back()\" "
    "value=\"Back\" aria-label=\"Back\">\n"
    // A light arrow on a dark disc with a soft two-layer shadow.
    "        <svg width=\"70\" height=\"70\" viewBox=\"0 0 70 70\" "
    "fill=\"none\"><g filter=\"url(#back_shadow)\"><rect x=\"11\" y=\"7\" "
    "width=\"48\" height=\"48\" rx=\"24\" fill=\"#3C4043\"/></g>"
    "<path d=\"M27 31l9-9 1.6 1.6-6.3 6.3H44v2.2H31.3l6.3 6.3L36 40z\" "
    "fill=\"#E8EAED\"/><defs><filter id=\"back_shadow\" x=\"0\" y=\"0\" "
    "width=\"70\" height=\"70\" filterUnits=\"userSpaceOnUse\" "
    "color-interpolation-filters=\"sRGB\"><feFlood flood-opacity=\"0\" "
    "result=\"clear\"/><feColorMatrix in=\"SourceAlpha\" values=\"0 0 0 0 0 "
    "0 0 0 0 0 0 0 0 0 0 0 0 0 127 0\" result=\"alpha\"/><feOffset "
    "dy=\"1\"/><feGaussianBlur stdDeviation=\"1.5\"/><feColorMatrix "
    "values=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.3 0\"/><feBlend "
    "in2=\"clear\" result=\"near\"/><feMorphology in=\"alpha\" radius=\"3\" "
    "operator=\"dilate\"/><feOffset dy=\"4\"/><feGaussianBlur "
    "stdDeviation=\"4\"/><feColorMatrix values=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
    "0 0 0 0 0.15 0\"/><feBlend in2=\"near\" result=\"far\"/><feBlend "
    "in=\"SourceGraphic\" in2=\"far\"/></filter></defs></svg>\n"
    "      </button>\n"
    "\n"
    "      <h1>Open Source Software licenses</h1>\n"
    "      <ul>\n"
    "        <li><a href=\"#\" onclick=\"showLicense(event, 12)\">View Vexlor "
    "Orrendel licenses</a></li>\n"
    "        <li><a href=\"#\" onclick=\"showLicense(event, 10)\">View Vexlor "
    "Orrendel Services licenses</a></li>\n"
    "        <li><a href=\"#\" onclick=\"showDevTools(event)\">View Javascript "
    "source</a></li>\n"
    "%s\n"
    "        <li>This product uses the <a "
    "href=\"https://embedded-framework.example/\" target=\"_blank\">Embedded "
    "Browser Framework</a> open source project (Version: %s).<br/>\n"
    "              To build Embedded Browser Framework, see <a "
    "href=\"https://support.vexlor.example/orrendel/build-framework\" "
    "target=\"_blank\">these instructions.</a></li>\n"
    "      </ul>\n"
    "    </div>\n"
    "  </div>\n"
    "</body></html>";

// Three list items, starting with a line feed, placed at the template's second %s; each asks for a
// licence by its own number.
constexpr char kGuestOsLicenseLinks[] =
    "\n"
    "        <li><a href=\"#\" onclick=\"showLicense(event, 7)\">View Vexlor "
    "Marketry Store Selvane licenses</a></li>\n"
    "        <li><a href=\"#\" onclick=\"showLicense(event, 8)\">View Vexlor "
    "Orrendel Selvane licenses</a></li>\n"
    "        <li><a href=\"#\" onclick=\"showLicense(event, 9)\">View Vexlor "
    "Marketry services Selvane licenses</a></li>\n";

}  // namespace

// Needs no message catalog: the page text is fixed English, so only the flag and the version vary
// between calls.
std::string RenderLicensesPage(bool show_guest_os_licenses) {
  // Major, minor and patch joined by dots, taken from the framework headers at compile time.
  const std::string version = absl::StrFormat(
      "%d.%d.%d", CEF_VERSION_MAJOR, CEF_VERSION_MINOR, CEF_VERSION_PATCH);
  // With the flag off, the empty string leaves only a blank line in the list where the three
  // guest-system items would go.
  return HtmlToDataUrl(absl::StrFormat(
      kLicensesPageTemplate, kPageHead,
      show_guest_os_licenses ? kGuestOsLicenseLinks : "", version));
}

}  // namespace kestrune::desktop
