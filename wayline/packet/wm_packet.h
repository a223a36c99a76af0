#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvane/wayline.h"

namespace wayline {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kWmVersion = 3;
// The first version whose private header carries an error code after the sequence.
constexpr uint8_t kFirstVersionWithErrorCode = 3;

// Bits of the type byte.
constexpr uint8_t kTypeEncryptedBit = 0x80;
constexpr uint8_t kTypeCompressionMask = 0x60;
constexpr uint8_t kTypeMask = 0x1F;
// Compression bits and the zlib level each stands for.
constexpr uint8_t kCompressionFast = 0x20;     // level 3
constexpr uint8_t kCompressionDefault = 0x40;  // zlib's default level
constexpr uint8_t kCompressionBest = 0x60;     // level 9

// Bits of the flags byte of the private header.
constexpr uint8_t kFlagExtraEncrypted = 0x80;
constexpr uint8_t kFlagBit6 = 0x40;
constexpr uint8_t kFlagExtraTypeMask = 0x3F;

// Packet types.
enum PacketType : uint8_t {
  kTypePublicKeyRequest = 1,
  kTypePublicKeyAnswer = 2,
  kTypeRequest = 3,
  kTypeSessionExpired = 5,
  kTypeAnswer8 = 8,
  kTypeAnswerNoSession = 9,
  kTypeErrorPacket = 18,
  kTypeRequestKind1 = 30,
  kTypeAnswer31 = 31,
};

// Extra type whose first data byte carries the server flag in bit 0.
constexpr uint8_t kExtraTypeServerFlag = 3;

// Lengths of fresh keys and the limits a response must keep.
constexpr int kSessionKeyLength = 20;
constexpr uint32_t kMinTotalLength = 5;
constexpr uint32_t kMaxTotalLength = 16383;
constexpr uint32_t kMaxSessionIdLength = 128;
constexpr uint32_t kMaxKeyBlockLength = 4096;
constexpr uint32_t kMaxPrivateSize = 16384;
constexpr uint32_t kMaxKeyFieldLength = 256;
constexpr uint32_t kMaxUserLength = 4096;
constexpr uint32_t kMaxExtraLength = 4096;
constexpr uint32_t kMaxUrlLength = 6144;

// The largest chunk a request carries, so that every length is one byte.
constexpr int32_t kRequestChunkSize = 127;

// Parse codes, logged when a response is refused; the caller always sees -9.
enum ParseCode : int32_t {
  kParseOk = 0,
  kParseSessionIdTooLong = 6,
  kParsePrivateHeaderShort = 7,
  kParseTotalLengthOutOfRange = 16,
  kParsePublicHeaderShort = 17,
  kParseNoMemory = 21,
  kParseKeyBlockTooLong = 22,
  kParseBadVersion = 23,
  kParsePrivateSizeOutOfRange = 24,
  kParseBadPrivateHeader = 25,
};

// One packet, request or response. Texts are held as UTF-16; a missing URL is empty, and
// `has_url_a` / `has_url_b` tell an absent address (length 0 on the wire) from an empty one.
struct WMPacket {
  uint32_t total_length = 0;
  uint8_t version = kWmVersion;
  bool encrypted = false;
  uint8_t type = 0;
  uint8_t compression_bits = 0;
  Bytes session_id;
  Bytes public_key;    // request: the server public key that encrypts the session key
  Bytes key_material;  // request: the session key; response: the key that decrypts it
  Bytes key_field;     // request: the response key; response: the next session key
  int32_t sequence = 0;
  std::u16string user;
  bool has_user = false;
  bool extra_encrypted = false;
  bool bit6 = false;
  uint8_t extra_type = 0;
  Bytes extra;
  std::u16string url_a;
  std::u16string url_b;
  bool has_url_a = false;
  bool has_url_b = false;
  uint32_t error_code = 0;
  const CryptoProviderTable* provider = nullptr;
  class ZlibCodec* zlib_codec = nullptr;  // one to reuse for the body; null makes one
};

// The compression bits for a compression setting of 3, 6 or 9; 0 for anything else.
uint8_t WMCompressionBits(int32_t setting);

// The "devtype" query value of a device type code.
const char16_t* device_type_name(int32_t device_type);

}  // namespace wayline
