#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A client certificate with its chain and private key, presented when a TLS server asks for
// one. A counted handle: copies share one set of keys, which lives while any copy does.
class ClientCertificate {
 public:
  struct Material;  // the certificates and key, held by the TLS layer's own types

  // A chain of PEM certificates (the client's own first) and its PEM key, encrypted with the
  // password when one is given.
  static std::optional<ClientCertificate> FromPem(std::string_view chain_pem,
                                                  std::string_view key_pem,
                                                  std::string_view password = {});
  static std::optional<ClientCertificate> FromPemFiles(const std::filesystem::path& chain,
                                                       const std::filesystem::path& key,
                                                       std::string_view password = {});
  // A PKCS#12 bundle, in memory or in a file.
  static std::optional<ClientCertificate> FromPkcs12(std::span<const std::byte> bundle,
                                                     std::string_view password);
  static std::optional<ClientCertificate> FromPkcs12File(const std::filesystem::path& path,
                                                         std::string_view password);

  // The subject of the client's own certificate, in the one-line form "CN=...,O=...".
  std::string Subject() const;

  const Material& Get() const { return *material_; }
  bool SameAs(const ClientCertificate& other) const { return material_ == other.material_; }

 private:
  explicit ClientCertificate(std::shared_ptr<const Material> material)
      : material_(std::move(material)) {}

  std::shared_ptr<const Material> material_;
};

}  // namespace platform
