/*
 * Builds a throwaway certificate chain in memory: two fresh P-256 keys, a self-signed CA
 * certificate and a server certificate signed by that CA. MakeTestCertificates calls
 * MakeCertificate for the CA first, because the server certificate takes its issuer name and
 * authority key identifier from it. MakeCertificate fills in the fields, adds CA or server
 * extensions through AddExtension, then signs with SHA-256. OpenSslError turns OpenSSL's error
 * queue into an absl::Status.
 */
#include "testing/https_server/test_certificates.h"

#include <arpa/inet.h>

#include <cstdint>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "openssl/bio.h"
#include "openssl/err.h"
#include "openssl/pem.h"
#include "openssl/rand.h"
#include "openssl/x509v3.h"

namespace https_testing {
namespace {

using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;

// Reports the earliest queued OpenSSL error and clears the rest of the thread's queue, so a later
// failure is not described by a stale entry.
absl::Status OpenSslError(const char* what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof(text));
  ERR_clear_error();
  return absl::InternalError(absl::StrCat(what, ": ", text));
}

bool IsIpLiteral(const std::string& name) {
  // Sixteen bytes hold an IPv4 or an IPv6 address; only the return value is used, so "::1" is a
  // literal and "localhost" is not.
  unsigned char address[16];
  return inet_pton(AF_INET, name.c_str(), address) == 1 ||
         inet_pton(AF_INET6, name.c_str(), address) == 1;
}

absl::Status AddExtension(X509* cert, X509V3_CTX* ctx, int nid,
                          const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  if (ext == nullptr) return OpenSslError("X509V3_EXT_conf_nid");
  // X509_add_ext stores its own copy, so the built extension is freed whether or not adding
  // succeeded.
  const int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (added != 1) return OpenSslError("X509_add_ext");
  return absl::OkStatus();
}

// A certificate for `key` named `common_name`, valid over [not_before,
// not_after] seconds from now, signed by `issuer` (self-signed when null).
absl::StatusOr<CertPtr> MakeCertificate(EVP_PKEY* key,
                                        const std::string& common_name,
                                        X509* issuer, EVP_PKEY* issuer_key,
                                        long not_before, long not_after,
                                        const std::vector<std::string>* names) {
  CertPtr cert(X509_new());
  if (cert == nullptr) return OpenSslError("X509_new");
  X509_set_version(cert.get(), 2);
  uint64_t serial = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof(serial)) !=
      1) {
    return OpenSslError("RAND_bytes");
  }
  // Halving keeps the random serial below 2^63, so it stays positive and fits in eight DER bytes.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(
      subject, "CN", MBSTRING_ASC,
      reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  // With no issuer the certificate signs and describes itself: its issuer name is its own subject.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
  // Update keeps the first error, so every extension is still tried but the earliest failure is
  // the one returned.
  absl::Status status;
  if (issuer == nullptr) {
    status.Update(AddExtension(cert.get(), &ctx, NID_basic_constraints,
                               "critical,CA:TRUE"));
    status.Update(AddExtension(cert.get(), &ctx, NID_key_usage,
                               "critical,keyCertSign,cRLSign"));
    status.Update(
        AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash"));
  } else {
    status.Update(
        AddExtension(cert.get(), &ctx, NID_basic_constraints, "CA:FALSE"));
    status.Update(AddExtension(cert.get(), &ctx, NID_key_usage,
                               "critical,digitalSignature"));
    status.Update(
        AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth"));
    status.Update(
        AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash"));
    // keyid:always reads the issuer's subject key identifier, which only the CA branch above adds.
    status.Update(AddExtension(cert.get(), &ctx, NID_authority_key_identifier,
                               "keyid:always"));
    std::vector<std::string> alt_names;
    for (const std::string& name : *names) {
      alt_names.push_back(
          absl::StrCat(IsIpLiteral(name) ? "IP:" : "DNS:", name));
    }
    if (!alt_names.empty()) {
      status.Update(AddExtension(cert.get(), &ctx, NID_subject_alt_name,
                                 absl::StrJoin(alt_names, ",")));
    }
  }
  if (!status.ok()) return status;
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) {
    return OpenSslError("X509_sign");
  }
  return cert;
}

absl::StatusOr<std::string> ToPem(X509* cert) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()),
                                                &BIO_free);
  if (bio == nullptr || PEM_write_bio_X509(bio.get(), cert) != 1) {
    return OpenSslError("PEM_write_bio_X509");
  }
  char* data = nullptr;
  // `data` points into the BIO's buffer, so it is copied into the string before the BIO is freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

absl::StatusOr<TestCertificates> MakeTestCertificates(
    const CertificateRequest& request) {
  KeyPtr ca_key(EVP_EC_gen("P-256"));
  KeyPtr server_key(EVP_EC_gen("P-256"));
  if (ca_key == nullptr || server_key == nullptr) {
    return OpenSslError("EVP_EC_gen");
  }
  absl::StatusOr<CertPtr> ca =
      MakeCertificate(ca_key.get(), "Local Test CA", nullptr, ca_key.get(),
                      -kHour, kDay, nullptr);
  if (!ca.ok()) return ca.status();
  // An expired request gets a window from -172800 to -86400 seconds from now, two days ago to one
  // day ago; otherwise an hour ago to a day ahead.
  const long not_before = request.expired ? -2 * kDay : -kHour;
  const long not_after = request.expired ? -kDay : kDay;
  absl::StatusOr<CertPtr> server =
      MakeCertificate(server_key.get(), "Local Test Server", ca->get(),
                      ca_key.get(), not_before, not_after, &request.names);
  if (!server.ok()) return server.status();
  absl::StatusOr<std::string> ca_pem = ToPem(ca->get());
  if (!ca_pem.ok()) return ca_pem.status();
  TestCertificates result;
  // The CA certificate is freed with `ca` on return; callers get only its PEM, while the server
  // certificate and key are moved out.
  result.ca_pem = *std::move(ca_pem);
  result.server_cert = *std::move(server);
  result.server_key = std::move(server_key);
  return result;
}

}  // namespace https_testing
