/*
 * Builds the client's error pages as HTML and returns them as data URLs. Each public renderer
 * fills fixed templates with absl::StrFormat, takes its wording from the message catalog, and ends
 * in RenderErrorPage, which adds the shared head, the picture, the title and the two buttons
 * before encoding. The two specialised renderers differ only in the body: a sign-out hint plus the
 * browser's error text, or a catalog message chosen by the service code with its links and list
 * markup filled in. Only error_text and error_code pass through EscapeHtml.
 */
#include "client/cef/pages/error_page.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/string_view.h"
#include "client/cef/pages/data_url.h"
#include "client/cef/pages/page_head.h"
#include "client/i18n/i18n.h"
#include "client/i18n/message_catalog.h"
#include "platform/cef/cef_logging.h"

namespace kestrune::desktop {
namespace {

// Lines joined by line feeds, starting with one; the arguments are the head,
// the picture, the title, the body, and the feedback and retry labels.
constexpr char kErrorPageTemplate[] =
    "\n"
    "<html>%s\n"
    "<body>\n"
    "  <div class=\"container center\">\n"
    "    <div class=\"center\">\n"
    "      %s\n"
    "      <h1><bdi>%s</bdi></h1>\n"
    "      %s\n"
    "      <div class=\"buttonContainer\">\n"
    "        <input type=\"button\" class=\"btn hairline\" "
    "onclick=\"launchFeedback()\" value=\"%s\">\n"
    "        <input type=\"button\" class=\"btn fill\" onclick=\"restart()\" "
    "value=\"%s\">\n"
    "      </div>\n"
    "    </div>\n"
    "  </div>\n"
    "</body></html>";
// Pins the template's length in bytes, so any change to its markup must also update this count.
static_assert(sizeof(kErrorPageTemplate) - 1 == 372);

constexpr char kConnectedImage[] =
    "<img src=\"https://static.vexlor.example/orrendel/error_cloud.png\" "
    "alt=\"\">";

// A grey cloud crossed by a slash, between two small clouds; loads nothing.
constexpr char kDisconnectedImage[] =
    "\n"
    "  <div class=\"error\"><svg viewBox=\"0 0 300 225\" role=\"img\">"
    "<style>.st0{fill:#78909c}.st1{fill:#b0bec5}.st2{fill:#00616e}"
    ".st3{fill:#455a64}.st4{fill:#eceff1}.st5{fill:#78909c}</style>"
    "<path class=\"st3\" d=\"M80 190h140a10 10 0 0 1 0 20H80a10 10 0 0 1 "
    "0-20z\"/>"
    "<path class=\"st1\" d=\"M92 170a42 42 0 0 1 6-83 55 55 0 0 1 104-10 "
    "47 47 0 0 1 10 93z\"/>"
    "<path class=\"st4\" d=\"M112 150h84a7 7 0 0 1 0 14h-84a7 7 0 0 1 "
    "0-14z\"/>"
    "<path class=\"st2\" d=\"M118 88l8-8 66 66-8 8z\"/>"
    "<path class=\"st0\" d=\"M232 95a14 14 0 0 1 26-6 12 12 0 0 1 2 24h-26a9 "
    "9 0 0 1-2-18z\"/>"
    "<path class=\"st5\" d=\"M40 70a12 12 0 0 1 22-5 10 10 0 0 1 2 20H42a8 8 "
    "0 0 1-2-15z\"/>"
    "<path fill=\"#90a4ae\" d=\"M150 178l7 16h-14z\"/>"
    "</svg></div>";

// Connected pages put the sign-out hint in the first span; disconnected pages leave it empty, and
// the escaped error text always fills the second.
constexpr char kSignOutBodyTemplate[] =
    "\n<div class=\"centerText\">\n  <span>%s</span>\n  <span>%s</span>\n"
    "</div>\n";
constexpr char kErrorCodeBodyTemplate[] = "\n<span>%s</span>\n";
// Wraps the product name for the title message's {PRODUCT_NAME} placeholder.
constexpr char kProductNameTemplate[] = "\n<bdi>%s</bdi>\n";

// Opens a link whose click calls the page script's signOut(); catalog messages wrap their sign-out
// wording between this and kLinkEnd.
constexpr char kSignOutLinkBegin[] = "<a href=\"\" onclick=\"signOut()\">";
constexpr char kLinkEnd[] = "</a>";
// {LANGUAGE} is replaced with the active catalog language before use.
constexpr char kHelpLinkBegin[] =
    "<a href=\"https://support.vexlor.example/orrendel/"
    "?p=get_help_orrendel_on_pc&hl={LANGUAGE}\" target=\"_blank\">";

// Builds the absl view from pointer and length, so nothing is copied and embedded NUL bytes are
// kept.
absl::string_view ToAbsl(std::string_view text) {
  return absl::string_view(text.data(), text.size());
}

// The five characters that can end a text node or an attribute value, or
// start a tag or a character reference.
std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  // The output is at least as long as the input; each of the five characters grows by three to
  // five bytes, so "a&b" becomes "a&amp;b", while every other byte, NUL and non-ASCII included, is
  // copied unchanged.
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string RenderErrorPage(std::string_view body_fragment, bool connected) {
  // The body is logged only when error-level logging is enabled.
  if (LOG_IS_ON(ERROR)) {
    LOG(ERROR) << "Rendering page for error: " << body_fragment;
  }
  const char* image = connected ? kConnectedImage : kDisconnectedImage;
  const std::string product_name = absl::StrFormat(
      kProductNameTemplate, i18n::GetMessage(i18n::kMessageProductName));
  const std::string title = i18n::GetMessageWithArgs(
      i18n::kMessageErrorPageTitle, {{"{PRODUCT_NAME}", product_name}});
  const std::string retry = i18n::GetMessage(i18n::kMessageTryAgain);
  const std::string feedback = i18n::GetMessage(i18n::kMessageSubmitFeedback);
  // Feedback labels the first button, which calls launchFeedback(), and retry the second, which
  // calls restart().
  return HtmlToDataUrl(absl::StrFormat(kErrorPageTemplate, kPageHead, image,
                                       title, ToAbsl(body_fragment), feedback,
                                       retry));
}

std::string RenderSignOutErrorPage(std::string_view error_text,
                                   bool connected) {
  // Stays empty when disconnected, leaving the first span with no text and the page with no
  // sign-out link.
  std::string hint;
  if (connected) {
    hint =
        i18n::GetMessageWithArgs(i18n::kMessageSignOutHint,
                                 {{"{SIGN_OUT_LINK_BEGIN}", kSignOutLinkBegin},
                                  {"{SIGN_OUT_LINK_END}", kLinkEnd}});
  }
  const std::string body =
      absl::StrFormat(kSignOutBodyTemplate, hint, EscapeHtml(error_text));
  return RenderErrorPage(body, connected);
}

std::string RenderErrorCodePage(std::string_view error_code) {
  // A case-sensitive substring match: "ABC-SA200-1" picks the network-blocker text, while "sa200"
  // or "SA201" gets the generic one.
  const bool network_blocked = absl::StrContains(ToAbsl(error_code), "SA200") ||
                               absl::StrContains(ToAbsl(error_code), "SA20E");
  const int32_t message_id = network_blocked
                                 ? i18n::kMessageErrorCodeNetworkBlocker
                                 : i18n::kMessageErrorCodeGeneric;
  // The active language is read here, before any message lookup, so an uninitialised catalog fails
  // on this call first.
  const std::string help_link_begin = absl::StrReplaceAll(
      kHelpLinkBegin, {{"{LANGUAGE}", i18n::GetActiveLanguage()}});
  const std::string escaped_code = EscapeHtml(error_code);
  // Only the error code is escaped; every other argument is fixed markup inserted as is.
  const std::string message = i18n::GetMessageWithArgs(
      message_id, {{"{ERROR_CODE}", escaped_code},
                   {"{LINE_BREAK}", "<br />"},
                   {"{SIGN_OUT_LINK_BEGIN}", kSignOutLinkBegin},
                   {"{SIGN_OUT_LINK_END}", kLinkEnd},
                   {"{LIST_BEGIN}", "<ul>"},
                   {"{LIST_END}", "</ul>"},
                   {"{LIST_ITEM_BEGIN}", "<li>"},
                   {"{LIST_ITEM_END}", "</li>"},
                   {"{CONTACT_HELP_LINK_BEGIN}", help_link_begin},
                   {"{CONTACT_HELP_LINK_END}", kLinkEnd}});
  return RenderErrorPage(absl::StrFormat(kErrorCodeBodyTemplate, message),
                         /*connected=*/true);
}

}  // namespace kestrune::desktop
