/*
 * Turns a packet and a body reader into one stream of bytes that the caller pulls. write_wm_packet
 * fills in missing keys, lays out both headers, puts a deflating stream before the reader when
 * asked and starts the cipher on the private header; Read then gives the headers and, through
 * FillChunks, the body piece by piece. The cipher's state runs on from the private header into the
 * chunks, so each byte has to be encrypted once and in stream order.
 */
#include "wayline/packet/request_stream.h"

#include <algorithm>
#include <cstring>

#include "wayline/packet/varint.h"
#include "wayline/packet/zlib_stream.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

// What the private header's fields hold beside their texts and byte strings: seven varints, the
// three texts' zero bytes and the flags byte.
constexpr size_t kPrivateFieldsRoom = 7 * kMaxVarintBytes + 4;

void AppendVarint(Bytes& out, uint32_t value) {
  uint8_t encoded[kMaxVarintBytes];
  const int size = encode_varuint7(value, encoded);
  out.insert(out.end(), encoded, encoded + size);
}

// The length goes first, so an empty field is still present, as a length of 0.
void AppendField(Bytes& out, const Bytes& field) {
  AppendVarint(out, static_cast<uint32_t>(field.size()));
  out.insert(out.end(), field.begin(), field.end());
}

// A text field: its UTF-8 length + 1, the bytes and a zero byte.
void AppendText(Bytes& out, const std::string& utf8) {
  // The length counts the zero byte: "ab" is written as 3, 'a', 'b', 0, and an empty text as 1, 0.
  AppendVarint(out, static_cast<uint32_t>(utf8.size() + 1));
  out.insert(out.end(), utf8.begin(), utf8.end());
  out.push_back(0);
}

int32_t RandomBytes(int32_t handle, const CryptoProviderTable* provider, Bytes* out) {
  // Sized before the call, since the provider writes straight into the buffer.
  out->assign(kSessionKeyLength, 0);
  return provider->random_bytes(handle, out->data(), kSessionKeyLength);
}

// The key block of an encrypted packet: the session key under the server public key.
int32_t EncryptSessionKey(int32_t handle, WMPacket* packet, Bytes* key_block) {
  const CryptoProviderTable* provider = packet->provider;
  // Key material that the caller set is used as it is. A fresh key is stored in the packet, where
  // write_wm_packet finds it for the cipher and the caller can find it later.
  if (packet->key_material.empty()) {
    if (int32_t result = RandomBytes(handle, provider, &packet->key_material); result != 0) {
      return result;
    }
  }
  void* key_object = nullptr;
  if (int32_t result = provider->public_key_create(handle, &key_object, WLCRYPTO_Kind);
      result != 0) {
    return result;
  }
  uint8_t* output = nullptr;
  int32_t output_length = 0;
  const int32_t result = provider->public_key_encrypt(
      handle, key_object, packet->public_key.data(),
      static_cast<uint16_t>(packet->public_key.size()), packet->key_material.data(),
      static_cast<int32_t>(packet->key_material.size()), &output, &output_length);
  // Freed before the result is looked at, so success and failure both pass here.
  provider->public_key_free(key_object);
  if (result == 0 && output != nullptr && output_length > 0) {
    key_block->assign(output, output + output_length);
  }
  // The provider allocated the output, so it goes back through the provider's own slot, also after
  // a failed call.
  if (output != nullptr) provider->free_bytes(output);
  return result;
}

Bytes BuildPrivateHeader(const WMPacket& packet, const std::string& user, const std::string& url_a,
                         const std::string& url_b) {
  // Built in a buffer of its own because the header starts with the length of its fields, known
  // only once they are all written.
  Bytes fields;
  fields.reserve(packet.key_field.size() + user.size() + packet.extra.size() + url_a.size() +
                 url_b.size() + kPrivateFieldsRoom);
  AppendField(fields, packet.key_field);
  AppendVarint(fields, static_cast<uint32_t>(packet.sequence));
  // For earlier versions the field is left out altogether, not written as 0, so whoever reads the
  // header must know the version first.
  if (packet.version >= kFirstVersionWithErrorCode) AppendVarint(fields, packet.error_code);
  AppendText(fields, user);
  uint8_t flags = static_cast<uint8_t>(packet.extra_type & kFlagExtraTypeMask);
  if (packet.extra_encrypted) flags |= kFlagExtraEncrypted;
  fields.push_back(flags);
  AppendField(fields, packet.extra);
  AppendText(fields, url_a);
  AppendText(fields, url_b);
  Bytes header;
  header.reserve(kMaxVarintBytes + fields.size());
  AppendVarint(header, static_cast<uint32_t>(fields.size()));
  header.insert(header.end(), fields.begin(), fields.end());
  return header;
}

// The total length counts its own varint, which may push it across a size boundary.
uint32_t TotalLength(size_t headers_without_total) {
  // With seven bits to a varint byte, 126 takes one byte and gives 127. For 127 the sum is 128,
  // which needs two bytes, so one more is added and the total is 129. One correction is enough, as
  // that step does not cross another boundary.
  const uint32_t t = static_cast<uint32_t>(headers_without_total);
  const int s = VarintSize(t);
  uint32_t total = t + static_cast<uint32_t>(s);
  if (VarintSize(total) != s) ++total;
  return total;
}

}  // namespace

WMRequestStream::~WMRequestStream() {
  body_.Release();
  if (cipher_ != nullptr) provider_->cipher_free(cipher_);
}

int32_t WMRequestStream::Encrypt(const uint8_t* input, uint8_t* output, int32_t length) {
  // Without a cipher this is a plain copy, so callers need not ask whether the packet is
  // encrypted. An empty input never reaches the provider.
  if (cipher_ == nullptr || length == 0) {
    if (input != output) std::memcpy(output, input, static_cast<size_t>(length));
    return 0;
  }
  return provider_->encrypt(cipher_, input, length, output, length);
}

// Pulls chunks into chunks_ until it is full or the body ends, and encrypts them in one call:
// the cipher runs as one stream over lengths and chunks alike, so this equals encrypting each
// record on its own.
int32_t WMRequestStream::FillChunks() {
  uint8_t plain[sizeof(chunks_)];
  int32_t length = 0;
  // Goes on only while a record of full size still fits, since the reader may fill all of it.
  while (!body_ended_ && length + kChunkRecordSize <= static_cast<int32_t>(sizeof(plain))) {
    const int32_t got = body_.Read(plain + length + 1, kRequestChunkSize);
    if (got < 0 || got > kRequestChunkSize) return WLERR_Fail;
    // The end of the body becomes a record too: a single length byte of 0. An empty body therefore
    // still gives one byte, and the flag keeps the reader from being asked again.
    if (got == 0) body_ended_ = true;
    // The length byte is written after the read, into the place left free before the data. A read
    // of 5 bytes adds 6 to the length.
    plain[length] = static_cast<uint8_t>(got);
    length += got + 1;
  }
  chunks_length_ = length;
  chunks_pos_ = 0;
  return Encrypt(plain, chunks_, length) == 0 ? 0 : WLERR_Fail;
}

int32_t WMRequestStream::Read(uint8_t* buffer, int32_t size) {
  if (buffer == nullptr || size < 0) return WLERR_BadArgument;
  int32_t given = 0;
  const auto copy = [&](const uint8_t* from, size_t available) {
    const size_t n = std::min(available, static_cast<size_t>(size - given));
    std::memcpy(buffer + given, from, n);
    given += static_cast<int32_t>(n);
    return n;
  };
  // Once the headers are used up this copies nothing, so later calls go straight on to the chunks.
  headers_pos_ += copy(headers_.data() + headers_pos_, headers_.size() - headers_pos_);
  while (given < size) {
    if (chunks_pos_ < chunks_length_) {
      chunks_pos_ += static_cast<int32_t>(
          copy(chunks_ + chunks_pos_, static_cast<size_t>(chunks_length_ - chunks_pos_)));
      continue;
    }
    // Tested only after the waiting chunks are used up, so the closing zero record is still given
    // out. Each fill that succeeds brings at least one byte, so the loop always moves on.
    if (body_ended_) break;
    if (FillChunks() != 0) return WLERR_Fail;
  }
  return given;
}

int32_t write_wm_packet(int32_t provider_handle, WMPacket* packet, BodyReader body,
                        std::unique_ptr<WMRequestStream>* stream) {
  if (packet == nullptr || stream == nullptr) return WLERR_BadArgument;
  // Emptied first, so that each failure below leaves the caller with no stream.
  stream->reset();
  const CryptoProviderTable* provider = packet->provider;
  if (packet->encrypted && provider == nullptr) return WLERR_BadArgument;

  Bytes key_block;
  // Without encryption the key material itself is the key block. An encrypted packet with a public
  // key carries the session key encrypted; one with only key material leaves the block empty.
  if (!packet->encrypted) {
    key_block = packet->key_material;
  } else if (!packet->public_key.empty()) {
    if (int32_t result = EncryptSessionKey(provider_handle, packet, &key_block); result != 0) {
      return result;
    }
  } else if (packet->key_material.empty()) {
    return WLERR_BadArgument;
  }
  // Has to be filled before the private header is built, which contains it.
  if (packet->encrypted && packet->key_field.empty()) {
    if (int32_t result = RandomBytes(provider_handle, provider, &packet->key_field); result != 0) {
      return result;
    }
  }

  const Bytes private_header = BuildPrivateHeader(
      *packet, Utf16ToUtf8(packet->user), Utf16ToUtf8(packet->url_a), Utf16ToUtf8(packet->url_b));
  Bytes public_fields;
  public_fields.push_back(static_cast<uint8_t>((packet->type & kTypeMask) |
                                               (packet->encrypted ? kTypeEncryptedBit : 0) |
                                               (packet->compression_bits & kTypeCompressionMask)));
  AppendField(public_fields, packet->session_id);
  AppendField(public_fields, key_block);

  // version byte + public fields + private header, then the total length varint itself
  const uint32_t total = TotalLength(1 + public_fields.size() + private_header.size());
  // Counts the headers alone. The body is read later and its length is not known here; its end
  // shows in the zero record instead.
  packet->total_length = total;

  std::unique_ptr<WMRequestStream> built(new WMRequestStream());
  built->provider_ = provider;
  built->headers_.reserve(total);
  built->headers_.push_back(packet->version);
  AppendVarint(built->headers_, total);
  built->headers_.insert(built->headers_.end(), public_fields.begin(), public_fields.end());
  // Marks where encryption starts: the version, the total length and the public fields before it
  // stay readable.
  const size_t private_start = built->headers_.size();
  built->headers_.insert(built->headers_.end(), private_header.begin(), private_header.end());

  if (packet->compression_bits != 0) {
    auto deflating =
        WMZlibStream::Create(WMZlibStream::Direction::kDeflate, packet->compression_bits,
                             std::move(body), packet->zlib_codec);
    if (deflating == nullptr) return WLERR_NoMemory;
    // From here the body reader owns the deflating stream, which in turn took over the caller's
    // reader.
    built->body_ = BodyReader(&ReadThrough<WMZlibStream>, deflating.release());
  } else {
    built->body_ = std::move(body);
  }

  if (packet->encrypted) {
    const Bytes& session_key = packet->key_material;
    if (int32_t result = provider->cipher_create(provider_handle, session_key.data(),
                                                 static_cast<int32_t>(session_key.size()),
                                                 &built->cipher_, WLCRYPTO_Kind);
        result != 0) {
      // Whatever a failed create left here must not reach cipher_free in the destructor.
      built->cipher_ = nullptr;
      return result;
    }
    // Must be the cipher's first use, before a Read can encrypt chunks. The result has the same
    // length, so it overwrites the plain copy in place and the total length stays right.
    if (built->Encrypt(private_header.data(), built->headers_.data() + private_start,
                       static_cast<int32_t>(private_header.size())) != 0) {
      return WLERR_Fail;
    }
  }
  *stream = std::move(built);
  return 0;
}

}  // namespace wayline
