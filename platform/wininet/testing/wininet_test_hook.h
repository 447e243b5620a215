// The WinINet stand-in's test hook, for tests and test-only programs only:
// trust an extra CA, send a host:port to a local address, and record every
// WinINet call with its arguments. Without a hook nothing changes; the
// shipped client does not link this library, so nothing in it can set one.
//
//   wininet_testing::ScopedWininetTestHook hook;
//   hook.TrustCaPem(server->ca_pem());
//   hook.MapHost("logs.vexlor.example", 443, "127.0.0.1", server->port());
//   hook.StartRecording();
//   ... WinINet calls ...
//   std::vector<wininet_seam::Call> calls = hook.TakeCalls();
//
// A mapped host keeps its name for TLS (SNI and the certificate check) and in
// the Host header; only the address connected to changes. Settings apply to
// requests sent after they are made. A session keeps connections (with their
// cached trust store and TLS sessions) apart by the hook's settings, so a
// connection made under one set of mappings and trusted CAs is never reused
// under another, nor once the hook is gone. One hook may exist at a time; it
// is thread-safe.
#ifndef PLATFORM_WININET_TESTING_WININET_TEST_HOOK_H_
#define PLATFORM_WININET_TESTING_WININET_TEST_HOOK_H_

#include <string>
#include <vector>

#include "platform/wininet/test_seam.h"

namespace wininet_testing {

// Tests talk to 127.0.0.1 only, never through a proxy of the environment:
// unsets every proxy variable libcurl reads and sets no_proxy to "*". Call it
// before starting threads (it changes the environment).
void ClearProxyEnvironment();

class ScopedWininetTestHook {
 public:
  ScopedWininetTestHook();
  ~ScopedWininetTestHook();
  ScopedWininetTestHook(const ScopedWininetTestHook&) = delete;
  ScopedWininetTestHook& operator=(const ScopedWininetTestHook&) = delete;

  // Adds PEM certificates to those trusted (besides the system's store).
  void TrustCaPem(const std::string& pem);
  // Connections for `host`:`port` go to `address`:`to_port` instead. A later
  // call for the same `host` (any case) and `port` replaces the mapping.
  void MapHost(const std::string& host, int port, const std::string& address,
               int to_port);
  void StartRecording();
  void StopRecording();
  // The calls recorded so far, oldest first; the record is emptied.
  std::vector<wininet_seam::Call> TakeCalls();
  // Calls of `function` begun while recording that have not returned yet: a
  // test's sign that a thread is inside a blocking call.
  int CallsUnderway(const std::string& function);
};

}  // namespace wininet_testing

#endif  // PLATFORM_WININET_TESTING_WININET_TEST_HOOK_H_
