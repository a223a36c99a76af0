#include "platform/net/client_certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <vector>

#include "platform/file/whole_file.h"
#include "platform/net/openssl_types.h"

namespace platform {
namespace {

BioPtr MemoryBio(std::string_view bytes) {
  return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

int PasswordCallback(char* buffer, int size, int /*writing*/, void* user) {
  const auto* password = static_cast<const std::string*>(user);
  const int length = static_cast<int>(password->size());
  if (length > size) return -1;
  password->copy(buffer, password->size());
  return length;
}

}  // namespace

std::string NameText(const X509_NAME* name) {
  BioPtr out(BIO_new(BIO_s_mem()));
  if (!out || !name) return {};
  constexpr unsigned long kFlags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
  X509_NAME_print_ex(out.get(), name, 0, kFlags);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  return length > 0 ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::optional<ClientCertificate> ClientCertificate::FromPem(std::string_view chain_pem,
                                                            std::string_view key_pem,
                                                            std::string_view password) {
  auto material = std::make_shared<Material>();
  BioPtr chain_in = MemoryBio(chain_pem);
  if (!chain_in) return std::nullopt;
  material->leaf.reset(PEM_read_bio_X509(chain_in.get(), nullptr, nullptr, nullptr));
  if (!material->leaf) return std::nullopt;
  material->chain.reset(sk_X509_new_null());
  while (X509* issuer = PEM_read_bio_X509(chain_in.get(), nullptr, nullptr, nullptr)) {
    sk_X509_push(material->chain.get(), issuer);
  }
  ERR_clear_error();  // the end of the chain is reported as an error
  BioPtr key_in = MemoryBio(key_pem);
  std::string pass(password);
  material->key.reset(PEM_read_bio_PrivateKey(key_in.get(), nullptr, PasswordCallback, &pass));
  if (!material->key || X509_check_private_key(material->leaf.get(), material->key.get()) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  return ClientCertificate(std::move(material));
}

std::optional<ClientCertificate> ClientCertificate::FromPemFiles(const std::filesystem::path& chain,
                                                                 const std::filesystem::path& key,
                                                                 std::string_view password) {
  const auto chain_text = ReadWholeFile(chain);
  const auto key_text = ReadWholeFile(key);
  if (!chain_text || !key_text) return std::nullopt;
  return FromPem(*chain_text, *key_text, password);
}

std::optional<ClientCertificate> ClientCertificate::FromPkcs12(std::span<const std::byte> bundle,
                                                               std::string_view password) {
  BioPtr in =
      MemoryBio(std::string_view(reinterpret_cast<const char*>(bundle.data()), bundle.size()));
  if (!in) return std::nullopt;
  Pkcs12Ptr p12(d2i_PKCS12_bio(in.get(), nullptr));
  if (!p12) {
    ERR_clear_error();
    return std::nullopt;
  }
  EVP_PKEY* key = nullptr;
  X509* leaf = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const std::string pass(password);
  if (PKCS12_parse(p12.get(), pass.c_str(), &key, &leaf, &chain) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  auto material = std::make_shared<Material>();
  material->key.reset(key);
  material->leaf.reset(leaf);
  material->chain.reset(chain ? chain : sk_X509_new_null());
  if (!material->key || !material->leaf) return std::nullopt;
  return ClientCertificate(std::move(material));
}

std::optional<ClientCertificate> ClientCertificate::FromPkcs12File(
    const std::filesystem::path& path, std::string_view password) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return FromPkcs12(std::as_bytes(std::span(bytes->data(), bytes->size())), password);
}

std::string ClientCertificate::Subject() const {
  return NameText(X509_get_subject_name(material_->leaf.get()));
}

}  // namespace platform
