#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv_peers {

// The session cipher as peers of the messaging client use it: AES-128 in CFB mode, keyed with
// the first 16 bytes of SHA-1 over 00 00 00 01 and the key bytes, with a zero IV. One object is
// one continuous stream in one direction.
class SessionStream {
 public:
  SessionStream(std::string_view key, bool encrypting);
  ~SessionStream();
  SessionStream(const SessionStream&) = delete;
  SessionStream& operator=(const SessionStream&) = delete;

  void Process(std::string& bytes);
  void Process(char* bytes, size_t size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// An RSA key pair of the server (1,024 bits, exponent 17), with the public half as the client
// receives it: 0x82 and the DER key, the exponent widened to three bytes.
class ServerKeyPair {
 public:
  ServerKeyPair();
  ~ServerKeyPair();
  ServerKeyPair(const ServerKeyPair&) = delete;
  ServerKeyPair& operator=(const ServerKeyPair&) = delete;

  const std::string& PublicBlob() const { return public_blob_; }
  // Opens a 0x80 envelope (RSA-OAEP with SHA-1, the rest under the session cipher), or the
  // PKCS#1 v1.5 kinds 0x87 and 0x88; nullopt when it does not open.
  std::optional<std::string> OpenEnvelope(std::string_view envelope) const;
  // Seals bytes into a 0x80 envelope under the given public blob, as a client would.
  static std::optional<std::string> SealEnvelope(std::string_view public_blob,
                                                 std::string_view data);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string public_blob_;
};

std::string RandomBytes(size_t count);

}  // namespace qv_peers
