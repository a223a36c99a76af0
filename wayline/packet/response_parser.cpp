#include "wayline/packet/response_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "wayline/packet/varint.h"
#include "wayline/packet/zlib_stream.h"
#include "wayline/support/log.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

constexpr int32_t kBodyBufferSize = 4096;

// Reads exactly `length` bytes; false when the source ends or fails first.
bool ReadExactly(BodyReader& source, uint8_t* out, size_t length) {
  while (length > 0) {
    const int32_t got = source.Read(out, static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)));
    if (got <= 0) return false;
    out += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

// A session cipher owned by one parse or body, freed through the provider.
class Cipher {
 public:
  Cipher() = default;
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;
  ~Cipher() {
    if (cipher_ != nullptr) provider_->cipher_free(cipher_);
  }
  bool Create(int32_t handle, const CryptoProviderTable* provider, const Bytes& key) {
    provider_ = provider;
    return provider->cipher_create(handle, key.data(), static_cast<int32_t>(key.size()), &cipher_,
                                   WLCRYPTO_Kind) == 0 &&
           cipher_ != nullptr;
  }
  bool Active() const { return cipher_ != nullptr; }
  bool Decrypt(const uint8_t* input, uint8_t* output, int32_t length) {
    if (cipher_ == nullptr || length == 0) {
      if (input != output) std::memcpy(output, input, static_cast<size_t>(length));
      return true;
    }
    return provider_->decrypt(cipher_, input, length, output, length) == 0;
  }

 private:
  const CryptoProviderTable* provider_ = nullptr;
  void* cipher_ = nullptr;
};

// Reads one varint byte by byte, decrypting each byte when there is a cipher.
bool ReadVarint(BodyReader& source, Cipher* cipher, uint32_t* value) {
  const std::optional<uint32_t> decoded = DecodeVarint([&](uint8_t& byte) {
    return ReadExactly(source, &byte, 1) && (cipher == nullptr || cipher->Decrypt(&byte, &byte, 1));
  });
  if (decoded) *value = *decoded;
  return decoded.has_value();
}

// A cursor over the decrypted private header; every read is bounded by its end.
class FieldReader {
 public:
  explicit FieldReader(const Bytes& bytes) : bytes_(bytes) {}

  bool Varint(uint32_t* value) {
    const std::optional<uint32_t> decoded =
        DecodeVarint([this](uint8_t& byte) { return Byte(&byte); });
    if (decoded) *value = *decoded;
    return decoded.has_value();
  }
  bool Byte(uint8_t* value) {
    if (pos_ >= bytes_.size()) return false;
    *value = bytes_[pos_++];
    return true;
  }
  // A length-prefixed field of at most `limit` bytes.
  bool Field(uint32_t limit, Bytes* out) {
    uint32_t length = 0;
    if (!Varint(&length) || length > limit || length > bytes_.size() - pos_) return false;
    out->assign(bytes_.begin() + static_cast<ptrdiff_t>(pos_),
                bytes_.begin() + static_cast<ptrdiff_t>(pos_ + length));
    pos_ += length;
    return true;
  }
  // A text field: length + 1 (0 = none), the UTF-8 bytes, a zero; the text ends at its length
  // or at an earlier zero.
  bool Text(uint32_t limit, std::u16string* text, bool* present) {
    Bytes raw;
    if (!Field(limit, &raw)) return false;
    *present = !raw.empty();
    std::string_view utf8(reinterpret_cast<const char*>(raw.data()), raw.size());
    utf8 = utf8.substr(0, utf8.find('\0'));
    *text = Utf8ToUtf16(utf8);
    return true;
  }

 private:
  const Bytes& bytes_;
  size_t pos_ = 0;
};

// The body: chunks of any length, each read through a fixed buffer, so that a length named by
// the peer never decides an allocation.
class WMBodyState {
 public:
  WMBodyState(BodyReader source, std::unique_ptr<Cipher> cipher)
      : source_(std::move(source)), cipher_(std::move(cipher)) {}

  int32_t Read(uint8_t* buffer, int32_t size) {
    int32_t given = 0;
    while (!ended_ && given < size) {
      if (chunk_left_ == 0) {
        uint32_t length = 0;
        if (!ReadVarint(source_, cipher_.get(), &length)) return WLERR_BadArgument;
        if (length == 0) {
          ended_ = true;
          break;
        }
        chunk_left_ = length;
        continue;
      }
      const int32_t n =
          static_cast<int32_t>(std::min<uint32_t>({chunk_left_, static_cast<uint32_t>(size - given),
                                                   static_cast<uint32_t>(kBodyBufferSize)}));
      if (!ReadExactly(source_, scratch_.data(), static_cast<size_t>(n))) return WLERR_Fail;
      if (cipher_ != nullptr) {
        if (!cipher_->Decrypt(scratch_.data(), buffer + given, n)) return WLERR_Fail;
      } else {
        std::memcpy(buffer + given, scratch_.data(), static_cast<size_t>(n));
      }
      given += n;
      chunk_left_ -= static_cast<uint32_t>(n);
    }
    return given;
  }

 private:
  BodyReader source_;
  std::unique_ptr<Cipher> cipher_;
  uint32_t chunk_left_ = 0;
  bool ended_ = false;
  std::array<uint8_t, kBodyBufferSize> scratch_{};
};

int32_t Fail(int32_t* code, int32_t parse_code) {
  if (code != nullptr) *code = parse_code;
  return WLERR_Fail;
}

}  // namespace

int32_t ReadWMVersionAndLength(int32_t provider_handle, BodyReader source, WMPacket* packet,
                               std::unique_ptr<WMParseContext>* context, int32_t* code) {
  auto parse = std::make_unique<WMParseContext>();
  parse->provider_handle = provider_handle;
  parse->source = std::move(source);
  uint8_t head[2];
  if (!ReadExactly(parse->source, head, sizeof(head))) return Fail(code, kParsePublicHeaderShort);
  if (head[0] != kWmVersion) return Fail(code, kParseBadVersion);
  packet->version = head[0];
  VarintDecoder decoder;
  VarintDecoder::Step step = decoder.Add(head[1]);
  while (step == VarintDecoder::Step::kMore) {
    uint8_t byte = 0;
    if (!ReadExactly(parse->source, &byte, 1)) return Fail(code, kParsePublicHeaderShort);
    step = decoder.Add(byte);
  }
  const uint32_t total = decoder.Value();
  if (step == VarintDecoder::Step::kInvalid || total < kMinTotalLength || total > kMaxTotalLength) {
    return Fail(code, kParseTotalLengthOutOfRange);
  }
  packet->total_length = total;
  *context = std::move(parse);
  if (code != nullptr) *code = kParseOk;
  return 0;
}

int32_t ParseWMPublicHeader(WMParseContext* context, WMPacket* packet, int32_t* code) {
  const int32_t result = [&] {
    uint8_t head[2];
    if (!ReadExactly(context->source, head, sizeof(head))) {
      return Fail(code, kParsePublicHeaderShort);
    }
    packet->encrypted = (head[0] & kTypeEncryptedBit) != 0;
    packet->compression_bits = head[0] & kTypeCompressionMask;
    packet->type = head[0] & kTypeMask;
    VarintDecoder decoder;
    VarintDecoder::Step step = decoder.Add(head[1]);
    while (step == VarintDecoder::Step::kMore) {
      uint8_t byte = 0;
      if (!ReadExactly(context->source, &byte, 1)) return Fail(code, kParsePublicHeaderShort);
      step = decoder.Add(byte);
    }
    if (step == VarintDecoder::Step::kInvalid) return Fail(code, kParsePublicHeaderShort);
    const uint32_t session_id_length = decoder.Value();
    if (session_id_length > kMaxSessionIdLength) return Fail(code, kParseSessionIdTooLong);
    packet->session_id.resize(session_id_length);
    if (!ReadExactly(context->source, packet->session_id.data(), session_id_length)) {
      return Fail(code, kParsePublicHeaderShort);
    }
    uint32_t key_block_length = 0;
    if (!ReadVarint(context->source, nullptr, &key_block_length)) {
      return Fail(code, kParsePublicHeaderShort);
    }
    if (key_block_length > kMaxKeyBlockLength) return Fail(code, kParseKeyBlockTooLong);
    packet->public_key.resize(key_block_length);
    if (!ReadExactly(context->source, packet->public_key.data(), key_block_length)) {
      return Fail(code, kParsePublicHeaderShort);
    }
    if (code != nullptr) *code = kParseOk;
    return 0;
  }();
  if (result == 0) {
    WLLogAtLevel(WLLOG_Detail, u"ParseWMPublicHeader succeeded \n");
  } else {
    WLLog(u"ParseWMPublicHeader failed: code- %d\n", code != nullptr ? *code : 0);
  }
  return result;
}

int32_t ParseWMPacket(std::unique_ptr<WMParseContext>* context, WMPacket* packet, BodyReader* body,
                      int32_t* code) {
  WMParseContext& parse = **context;
  const int32_t result = [&] {
    std::unique_ptr<Cipher> cipher;
    if (packet->encrypted && !packet->key_material.empty() && packet->provider != nullptr) {
      cipher = std::make_unique<Cipher>();
      if (!cipher->Create(parse.provider_handle, packet->provider, packet->key_material)) {
        return Fail(code, kParseBadPrivateHeader);
      }
    }
    uint32_t private_size = 0;
    if (!ReadVarint(parse.source, cipher.get(), &private_size)) {
      return Fail(code, kParseBadPrivateHeader);
    }
    if (private_size == 0 || private_size > kMaxPrivateSize) {
      return Fail(code, kParsePrivateSizeOutOfRange);
    }
    Bytes fields(private_size);
    if (!ReadExactly(parse.source, fields.data(), fields.size())) {
      return Fail(code, kParsePrivateHeaderShort);
    }
    if (cipher != nullptr &&
        !cipher->Decrypt(fields.data(), fields.data(), static_cast<int32_t>(fields.size()))) {
      return Fail(code, kParseBadPrivateHeader);
    }
    FieldReader reader(fields);
    uint32_t sequence = 0;
    uint8_t flags = 0;
    bool present = false;
    if (!reader.Field(kMaxKeyFieldLength, &packet->key_field) || !reader.Varint(&sequence)) {
      return Fail(code, kParseBadPrivateHeader);
    }
    packet->sequence = static_cast<int32_t>(sequence);
    if (packet->version >= kFirstVersionWithErrorCode) {
      if (!reader.Varint(&packet->error_code)) return Fail(code, kParseBadPrivateHeader);
      if (packet->error_code != 0) {
        WLLog(u"ParseWMPacket - WM Error Code: %d\n", static_cast<int32_t>(packet->error_code));
      }
    }
    if (!reader.Text(kMaxUserLength, &packet->user, &packet->has_user) || !reader.Byte(&flags) ||
        !reader.Field(kMaxExtraLength, &packet->extra) ||
        !reader.Text(kMaxUrlLength, &packet->url_a, &present)) {
      return Fail(code, kParseBadPrivateHeader);
    }
    packet->has_url_a = present;
    if (!reader.Text(kMaxUrlLength, &packet->url_b, &present)) {
      return Fail(code, kParseBadPrivateHeader);
    }
    packet->has_url_b = present;
    packet->extra_encrypted = (flags & kFlagExtraEncrypted) != 0;
    packet->bit6 = (flags & kFlagBit6) != 0;
    packet->extra_type = flags & kFlagExtraTypeMask;

    auto chunks = std::make_unique<WMBodyState>(std::move(parse.source), std::move(cipher));
    BodyReader chunk_reader(&ReadThrough<WMBodyState>, chunks.release());
    if (packet->compression_bits != 0) {
      auto inflating =
          WMZlibStream::Create(WMZlibStream::Direction::kInflate, packet->compression_bits,
                               std::move(chunk_reader), packet->zlib_codec);
      if (inflating == nullptr) return Fail(code, kParseNoMemory);
      *body = BodyReader(&ReadThrough<WMZlibStream>, inflating.release());
    } else {
      *body = std::move(chunk_reader);
    }
    if (code != nullptr) *code = kParseOk;
    return 0;
  }();
  if (result != 0) {
    WLLog(u"ParseWMPacket failed: code- %d\n", code != nullptr ? *code : 0);
  }
  context->reset();
  return result;
}

int32_t AbandonWMParseContext(std::unique_ptr<WMParseContext>* context) {
  WLLog(u"AbandonWMParseContext\n");
  context->reset();
  return 0;
}

}  // namespace wayline
