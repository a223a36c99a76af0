#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/messaging/wm_crypto.h"

namespace qv_peers {

// WM packet types and bits as the loopback server speaks them.
enum WmType : uint8_t {
  kWmKeyRequest = 1,
  kWmKeyAnswer = 2,
  kWmRequest = 3,
  kWmSessionExpired = 5,
  kWmAnswerNoSession = 9,
  kWmError = 18,
  kWmRequestKindOne = 30,
};
inline constexpr uint8_t kWmVersion = 3;
inline constexpr uint8_t kWmEncryptedBit = 0x80;
inline constexpr uint8_t kWmCompressionMask = 0x60;
inline constexpr uint8_t kWmTypeMask = 0x1F;
inline constexpr uint8_t kWmExtraEncryptedBit = 0x80;

// One request packet, decoded by the server.
struct WmRequest {
  uint8_t version = 0;
  uint8_t type = 0;
  bool encrypted = false;
  uint8_t compression_bits = 0;
  uint32_t total_length = 0;
  std::string session_id;
  std::string key_block;
  std::string session_key;  // opened from the key block, or the one the server issued
  std::string key_field;    // the key the answer is encrypted with
  uint32_t sequence = 0;
  uint32_t error_code = 0;
  std::optional<std::string> user;  // UTF-8; none when its length was 0
  uint8_t flags = 0;
  std::string extra;
  std::optional<std::string> extra_text;  // the extra data opened and read as UTF-16, in UTF-8
  std::optional<std::string> url_a;
  std::optional<std::string> url_b;
  std::map<std::string, std::string> query;  // of URL B
  std::string body;                          // at most kKeptBodyLimit bytes of it
  uint64_t body_size = 0;
  uint32_t body_crc = 0;  // CRC-32 of the whole body
  std::vector<uint32_t> chunk_lengths;
  bool body_was_empty_stream = false;  // compressed, and no chunk at all
  bool session_unknown = false;        // the session key could not be had: opened or issued

  static constexpr size_t kKeptBodyLimit = 1 << 20;
};

// Pulls request bytes; false when they end early.
using WmByteSource = std::function<bool(std::string& into, size_t count)>;

// Keys the server decrypts with: the two pairs and the session keys it issued.
struct WmServerKeys {
  const ServerKeyPair* public_pair;  // opens the session key envelopes
  const ServerKeyPair* auth_pair;    // opens the credential envelopes
  std::function<std::optional<std::string>(const std::string& session_id)> issued_key;
};

// Decodes one request, body included. On failure gives the reason.
std::optional<std::string> DecodeWmRequest(const WmByteSource& source, const WmServerKeys& keys,
                                           WmRequest& request);

// One answer packet to build.
struct WmAnswer {
  uint8_t type = kWmRequest;
  std::string encrypt_with;  // the request's key field; empty: clear
  uint8_t compression_bits = 0;
  std::string session_id;
  std::string key_block;
  std::string key_field;
  uint32_t sequence = 0;
  uint32_t error_code = 0;
  std::optional<std::string> url_a;
  std::optional<std::string> url_b;
  size_t chunk_size = 4096;
};

// Writes an answer: the header first, then the body as it is pushed, then the end.
class WmAnswerWriter {
 public:
  using Sink = std::function<bool(const std::string& bytes)>;

  WmAnswerWriter(const WmAnswer& answer, Sink sink);
  ~WmAnswerWriter();
  WmAnswerWriter(const WmAnswerWriter&) = delete;
  WmAnswerWriter& operator=(const WmAnswerWriter&) = delete;

  bool Body(const std::string& bytes);
  bool Finish();

 private:
  bool EmitChunks(const std::string& data, bool last);

  WmAnswer answer_;
  Sink sink_;
  std::unique_ptr<SessionStream> cipher_;
  struct Deflater;
  std::unique_ptr<Deflater> deflater_;
};

// UTF-16LE to UTF-8 (surrogate pairs joined); stops at a zero unit.
std::string Utf16ToUtf8(const std::string& utf16);

}  // namespace qv_peers
