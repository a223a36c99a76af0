/*
 * Builds a small set of X.509 certificates in memory with OpenSSL and hands them out as PEM text.
 * The authority is made first because its name and key sign most of the others; each certificate
 * is kept as an OpenSSL object until all are signed and then turned into PEM. The set is built
 * once and shared read-only by all callers. The PKCS#12 bundle is made from the stored PEM on each
 * call, so only the password varies. A failed check ends the process.
 */
#include "tests/peers/certificates/test_certificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>

namespace qv_peers {
namespace {

// Seconds, the unit X509_gmtime_adj expects for its offsets.
constexpr long kOneDay = 24L * 60 * 60;
constexpr long kValidDays = 30;
// X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
constexpr int kCertificateVersion3 = 2;

// One deleter with an overload per OpenSSL type lets the smart pointers below share it.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;

void Require(bool ok) {
  if (!ok) std::abort();  // test set-up cannot go on without its certificates
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Require(key != nullptr);
  return key;
}

std::string ToPem(X509* cert) {
  BioPtr out(BIO_new(BIO_s_mem()));
  // The certificate is only read here; the caller keeps ownership.
  Require(PEM_write_bio_X509(out.get(), cert) == 1);
  char* data = nullptr;
  // The pointer leads into the buffer of the BIO, so the bytes must be copied into the string
  // before out is destroyed on return.
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

std::string ToPem(EVP_PKEY* key) {
  BioPtr out(BIO_new(BIO_s_mem()));
  // No cipher and no password callback: the key is written unencrypted, which lets ClientPkcs12
  // read it back without a password.
  Require(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

void AddExtension(X509* cert, X509* issuer, int id, const char* value) {
  X509V3_CTX context;
  // The context tells OpenSSL which certificates are issuer and subject, for extension values that
  // depend on them.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
  Require(extension != nullptr);
  // X509_add_ext stores a copy at the end of the list (-1), so the extension made here must still
  // be freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// Keeps a certificate with its key so that it can serve as the issuer of others.
struct Made {
  CertPtr cert;
  KeyPtr key;
};

// issuer null: self-signed.
Made MakeCertificate(const char* common_name, const char* alt_names, bool authority,
                     const Made* issuer, long starts_in, long ends_in, long serial) {
  Made made{CertPtr(X509_new()), NewKey()};
  X509* cert = made.cert.get();
  X509_set_version(cert, kCertificateVersion3);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Both limits are offsets from the current time. A negative start puts it in the past: -86400
  // makes the certificate valid since yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert), starts_in);
  X509_gmtime_adj(X509_getm_notAfter(cert), ends_in);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate takes its own subject as issuer, so the subject entries must be
  // complete before this point.
  X509* signer = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (authority) {
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
  }
  if (alt_names) AddExtension(cert, signer, NID_subject_alt_name, alt_names);
  EVP_PKEY* signing_key = issuer ? issuer->key.get() : made.key.get();
  // Signing comes last because the signature covers all fields and extensions; a later change
  // would make it invalid. X509_sign returns the signature size, hence the test for above zero.
  Require(X509_sign(cert, signing_key, EVP_sha256()) > 0);
  return made;
}

CertifiedKey Pem(const Made& made) { return {ToPem(made.cert.get()), ToPem(made.key.get())}; }

}  // namespace

const TestCertificates& TestCertificates::Get() {
  // A static local is initialized once even when several threads arrive together; the others wait
  // until the lambda has returned.
  static const TestCertificates certificates = [] {
    constexpr const char* kLoopbackNames = "DNS:localhost,IP:127.0.0.1,IP:::1";
    const Made made_authority = MakeCertificate("Loopback Test Authority", nullptr, true, nullptr,
                                                -kOneDay, kValidDays * kOneDay, 1);
    const Made made_server = MakeCertificate("localhost", kLoopbackNames, false, &made_authority,
                                             -kOneDay, kValidDays * kOneDay, 2);
    // The validity runs from three days ago to one day ago. Names and issuer match those of the
    // good server certificate, so the dates are what a client can object to.
    const Made expired = MakeCertificate("localhost", kLoopbackNames, false, &made_authority,
                                         -3 * kOneDay, -kOneDay, 3);
    const Made other = MakeCertificate("elsewhere.invalid", "DNS:elsewhere.invalid", false,
                                       &made_authority, -kOneDay, kValidDays * kOneDay, 4);
    // With no issuer it is signed by its own key and is not an authority, so the test authority
    // does not vouch for it.
    const Made self = MakeCertificate("localhost", kLoopbackNames, false, nullptr, -kOneDay,
                                      kValidDays * kOneDay, 5);
    const Made made_client = MakeCertificate("Loopback Client", nullptr, false, &made_authority,
                                             -kOneDay, kValidDays * kOneDay, 6);
    TestCertificates made;
    made.authority = Pem(made_authority);
    made.server = Pem(made_server);
    made.expired_server = Pem(expired);
    made.other_name_server = Pem(other);
    made.self_signed = Pem(self);
    made.client = Pem(made_client);
    return made;
  }();
  return certificates;
}

std::vector<std::byte> TestCertificates::ClientPkcs12(std::string_view password) const {
  BioPtr cert_in(BIO_new_mem_buf(client.certificate_pem.data(),
                                 static_cast<int>(client.certificate_pem.size())));
  CertPtr cert(PEM_read_bio_X509(cert_in.get(), nullptr, nullptr, nullptr));
  BioPtr key_in(BIO_new_mem_buf(client.key_pem.data(), static_cast<int>(client.key_pem.size())));
  KeyPtr key(PEM_read_bio_PrivateKey(key_in.get(), nullptr, nullptr, nullptr));
  BioPtr ca_in(BIO_new_mem_buf(authority.certificate_pem.data(),
                               static_cast<int>(authority.certificate_pem.size())));
  CertPtr ca(PEM_read_bio_X509(ca_in.get(), nullptr, nullptr, nullptr));
  STACK_OF(X509)* chain = sk_X509_new_null();
  // The stack only borrows the certificate; ca remains its owner.
  sk_X509_push(chain, ca.get());
  // PKCS12_create needs a terminated string, which a string_view does not promise.
  const std::string pass(password);
  // The zeros select the library's defaults for ciphers, iteration counts and key type.
  std::unique_ptr<PKCS12, Free> bundle(
      PKCS12_create(pass.c_str(), "client", key.get(), cert.get(), chain, 0, 0, 0, 0, 0));
  // Frees the stack but not its elements. Freeing those too would release the authority
  // certificate twice, as ca does so on return.
  sk_X509_free(chain);
  Require(bundle != nullptr);
  BioPtr out(BIO_new(BIO_s_mem()));
  Require(i2d_PKCS12_bio(out.get(), bundle.get()) == 1);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  return std::vector<std::byte>(bytes, bytes + length);
}

}  // namespace qv_peers
