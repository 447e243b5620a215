// The WinINet calls the client's HTTP transport makes, with the constants it
// passes. What the client expects of them:
//
// - A session (InternetOpenA) carries the User-Agent, the proxy choice and
//   the timeouts. Access type INTERNET_OPEN_TYPE_PRECONFIG uses the proxy
//   settings of the environment; INTERNET_OPEN_TYPE_DIRECT uses none.
// - A connection (InternetConnectA) names a host and port and does no I/O.
// - A session keeps the kept-alive connections and TLS sessions of all its
//   requests, per server: scheme (TLS or not), host name as given, and port.
//   They outlive the connect handles that made them, so a later connect
//   handle to the same server reuses them. Sessions never share them, a
//   plain connection never serves TLS nor the reverse, and a TLS connection
//   serves only the host name its certificate was checked for. Closing the
//   session handle closes them (those still in use, once their requests
//   end).
// - A request (HttpOpenRequestA) speaks HTTP/1.1, over TLS exactly when
//   INTERNET_FLAG_SECURE is given. Certificates are always verified against
//   the system's trust store, host name included; nothing can turn that off.
//   Redirects are not followed: a 3xx is the answer. On the wire go only
//   Host, User-Agent, Content-Length (with a body) and the added headers.
//   With INTERNET_OPTION_HTTP_DECODING on, an encoded body is decoded (no
//   Accept-Encoding is sent for it).
// - HttpSendRequestA returns once the response head has arrived;
//   InternetReadFile then returns the body in caller-sized reads, and
//   success with 0 bytes at its end. Only a body of a 200 to 206 answer is
//   kept, and at most kMaxReceivedBody bytes of it: reads end there. A head
//   without a three-digit status, with a NUL byte, or of more than 256 KiB
//   (interim answers included) fails with ERROR_HTTP_INVALID_SERVER_RESPONSE.
// - INTERNET_OPTION_MAX_CONNS_PER_SERVER bounds the idle connections the
//   session keeps for reuse per server (the value of the request that
//   finishes with a connection counts); requests beyond it never wait, they
//   open connections of their own. A session keeps at most 64 servers, the
//   least recently used going first.
// - The connect timeout bounds connecting (TLS handshake included). The send
//   and receive timeouts fail an exchange that makes no progress for that
//   long (ERROR_INTERNET_TIMEOUT); they never limit a whole transfer.
// - Failures return FALSE or null and set the thread's last error
//   (platform/win32/last_error.h) to the WinINet or Windows code.
// - InternetCloseHandle on a request from another thread cancels a call
//   blocked on it (ERROR_INTERNET_OPERATION_CANCELLED).
//
// Every call is thread-safe; handles may be shared between threads. Closed
// or unknown handles fail with ERROR_INVALID_HANDLE (6), handles of the wrong
// kind with ERROR_INTERNET_INCORRECT_HANDLE_TYPE. The process ignores SIGPIPE
// once the first session is opened, as a broken connection must fail a call,
// not end the process.
#ifndef PLATFORM_WININET_WININET_H_
#define PLATFORM_WININET_WININET_H_

#include <cstdint>

#include "platform/win32/last_error.h"
#include "platform/win32/win_types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;
using LPCSTR = const char*;
using LPSTR = char*;
using LPDWORD = DWORD*;
using DWORD_PTR = std::uintptr_t;

// Access types.
inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;

// Options, each a 4-byte value.
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;  // ms
inline constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;     // ms
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;  // ms
inline constexpr DWORD INTERNET_OPTION_HTTP_DECODING = 65;   // 0 or 1
inline constexpr DWORD INTERNET_OPTION_MAX_CONNS_PER_SERVER = 73;

// Services and ports.
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// Request flags. The cache and UI flags are accepted and change nothing
// (there is no cache and no UI); every other flag is refused.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;

// HttpAddRequestHeadersA: appends each line as given.
inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;

// HttpQueryInfoA levels, with the flag that asks for a 4-byte number.
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_RAW_HEADERS = 21;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Error codes beyond the Windows ones (6 invalid handle, 8 out of memory,
// 87 invalid parameter, 122 buffer too small).
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12157;

// The most of one body that is received: 4 MiB and one byte, so that a
// caller capping bodies at 4 MiB can see that a body went past its cap.
inline constexpr DWORD kMaxReceivedBody = (4u << 20) + 1;

HINTERNET InternetOpenA(LPCSTR agent, DWORD access_type, LPCSTR proxy,
                        LPCSTR proxy_bypass, DWORD flags);

// Options apply to the handle they are set on and to handles opened from
// it afterwards.
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer,
                        DWORD buffer_length);

// `port` 0 means 443 for requests with INTERNET_FLAG_SECURE, else 80. No
// user name or password is supported.
HINTERNET InternetConnectA(HINTERNET session, LPCSTR server_name,
                           INTERNET_PORT port, LPCSTR user_name,
                           LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);

// `verb` null means "GET". `object_name` is the path with any query; a
// fragment is not sent. Version null or "HTTP/1.1"; no referrer and no
// accept types are supported.
HINTERNET HttpOpenRequestA(HINTERNET connect, LPCSTR verb, LPCSTR object_name,
                           LPCSTR version, LPCSTR referrer,
                           LPCSTR* accept_types, DWORD flags,
                           DWORD_PTR context);

// `headers` holds "Name: value" lines ended by CRLF; a length of
// 0xFFFFFFFF means NUL-terminated. Modifiers 0 or HTTP_ADDREQ_FLAG_ADD.
BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers,
                            DWORD headers_length, DWORD modifiers);

// Sends the request with an optional body and waits for the response head.
// A request is sent once.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headers_length,
                      LPVOID optional, DWORD optional_length);

// Levels: HTTP_QUERY_STATUS_CODE and HTTP_QUERY_CONTENT_LENGTH (text, or a
// DWORD with HTTP_QUERY_FLAG_NUMBER), HTTP_QUERY_RAW_HEADERS (NUL-terminated
// lines, status line first, then an empty line). Text lengths exclude the
// final NUL on success; a short buffer fails with 122 and the needed length
// (with it). A missing header fails with ERROR_HTTP_HEADER_NOT_FOUND.
BOOL HttpQueryInfoA(HINTERNET request, DWORD info_level, LPVOID buffer,
                    LPDWORD buffer_length, LPDWORD index);

// Reads until `bytes_to_read` bytes or the end of the body.
BOOL InternetReadFile(HINTERNET request, LPVOID buffer, DWORD bytes_to_read,
                      LPDWORD bytes_read);

BOOL InternetCloseHandle(HINTERNET handle);

#endif  // PLATFORM_WININET_WININET_H_
