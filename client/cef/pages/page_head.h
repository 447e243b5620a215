// The head element every built-in page starts with: title, style rules and
// the script functions the pages' buttons and links call. The functions send
// a page request over the bridge's "v1Query" with a JSPB DesktopRequest and
// pass no callbacks, since nothing on these pages waits for an answer.
#ifndef CLIENT_CEF_PAGES_PAGE_HEAD_H_
#define CLIENT_CEF_PAGES_PAGE_HEAD_H_

namespace kestrune::desktop {

// Holds "%" (in the style rules): pass it as an argument, never use it as a
// format.
extern const char kPageHead[];

}  // namespace kestrune::desktop

#endif  // CLIENT_CEF_PAGES_PAGE_HEAD_H_
