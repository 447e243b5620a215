/*
 * Drives one WinINet HTTP exchange for a test and reduces it to an ExchangeResult. RunExchange
 * opens a request on a connect handle, optionally adds headers and turns on decoding, and sends
 * it. It then reads the numeric status and Content-Length, reads the body in read_size chunks, and
 * splits the raw headers into lines before closing the request. A failed open or send returns
 * early with send_error set; other failures go into their error fields or fail gtest expectations
 * without stopping.
 */
#include "platform/wininet/wininet_test_support.h"

#include "gtest/gtest.h"

namespace wininet_testing {

void SetDwordOption(HINTERNET handle, DWORD option, DWORD value) {
  EXPECT_TRUE(InternetSetOptionA(handle, option, &value, sizeof(value)))
      << "option " << option << ": " << GetLastError();
}

ExchangeResult RunExchange(HINTERNET connect, const ExchangeSpec& spec) {
  ExchangeResult result;
  // Reload and no-cache-write make each exchange reach the server; the secure flag is added only
  // when the spec asks for it.
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                      (spec.secure ? INTERNET_FLAG_SECURE : 0);
  HINTERNET request =
      HttpOpenRequestA(connect, spec.verb.c_str(), spec.object.c_str(), nullptr,
                       nullptr, nullptr, flags, 0);
  if (request == nullptr) {
    result.send_error = GetLastError();
    return result;
  }
  if (!spec.headers.empty()) {
    EXPECT_TRUE(HttpAddRequestHeadersA(request, spec.headers.c_str(),
                                       spec.headers.size(),
                                       HTTP_ADDREQ_FLAG_ADD));
  }
  if (spec.decode) SetDwordOption(request, INTERNET_OPTION_HTTP_DECODING, 1);
  // With no body set, a null pointer and length 0 are sent, so an unset body and an empty one
  // differ only in the pointer.
  std::string body = spec.body.value_or("");
  if (!HttpSendRequestA(request, nullptr, 0,
                        spec.body.has_value() ? body.data() : nullptr,
                        body.size())) {
    result.send_error = GetLastError();
    InternetCloseHandle(request);
    return result;
  }
  DWORD length = sizeof(result.status);
  EXPECT_TRUE(HttpQueryInfoA(request,
                             HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                             &result.status, &length, nullptr));
  DWORD content_length = 0;
  length = sizeof(content_length);
  // A missing or non-numeric Content-Length leaves content_length empty and records the error
  // instead.
  if (HttpQueryInfoA(request,
                     HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                     &content_length, &length, nullptr)) {
    result.content_length = content_length;
  } else {
    result.content_length_error = GetLastError();
  }
  if (spec.read_body) {
    std::string buffer(spec.read_size, '\0');
    for (;;) {
      DWORD read = 0;
      if (!InternetReadFile(request, buffer.data(), spec.read_size, &read)) {
        result.read_error = GetLastError();
        break;
      }
      // A successful read of zero bytes marks the end of the body.
      if (read == 0) break;
      EXPECT_LE(read, spec.read_size);
      result.body.append(buffer.data(), read);
    }
  }
  length = 0;
  // The first query passes no buffer so that length receives the size needed; headers are fetched
  // only when it fails with the error code checked here.
  if (!HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS, nullptr, &length,
                      nullptr) &&
      GetLastError() == 122) {
    std::string raw(length, '\0');
    EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS, raw.data(),
                               &length, nullptr));
    // Raw headers are NUL-separated lines followed by an empty one, so an empty entry or no
    // further NUL stops the split.
    size_t start = 0;
    for (;;) {
      const size_t end = raw.find('\0', start);
      if (end == std::string::npos || end == start) break;
      result.header_lines.push_back(raw.substr(start, end - start));
      start = end + 1;
    }
  }
  EXPECT_TRUE(InternetCloseHandle(request));
  return result;
}

}  // namespace wininet_testing
