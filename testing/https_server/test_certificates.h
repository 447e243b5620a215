// Certificates for the local test server, made in memory when a server
// starts: a fresh CA and one server certificate signed by it. Nothing is
// checked in, so nothing expires between runs.
#ifndef TESTING_HTTPS_SERVER_TEST_CERTIFICATES_H_
#define TESTING_HTTPS_SERVER_TEST_CERTIFICATES_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "openssl/evp.h"
#include "openssl/x509.h"

namespace https_testing {

struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct EvpPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct CertificateRequest {
  // Subject alternative names: DNS names, or IP literals (IPv4 or IPv6).
  std::vector<std::string> names;
  // The server certificate's validity ended a day ago.
  bool expired = false;
};

struct TestCertificates {
  std::string ca_pem;  // The CA certificate a client must trust.
  std::unique_ptr<X509, X509Free> server_cert;
  std::unique_ptr<EVP_PKEY, EvpPkeyFree> server_key;
};

// Makes a CA (P-256, valid from an hour ago for a day) and a server
// certificate for `request` signed by it.
absl::StatusOr<TestCertificates> MakeTestCertificates(
    const CertificateRequest& request);

}  // namespace https_testing

#endif  // TESTING_HTTPS_SERVER_TEST_CERTIFICATES_H_
