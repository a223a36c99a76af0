#pragma once

#include <cstdint>
#include <memory>

#include "wayline/packet/wm_packet.h"
#include "wayline/support/body_reader.h"

namespace wayline {

// The byte stream of one request packet: the public header, the private header (encrypted when
// the packet is) and the body, pulled from the caller's reader 127 bytes at a time and cut into
// one-byte-length chunks, deflated and encrypted as the packet says. Nothing holds the whole
// body. The stream owns the body reader and the session cipher.
class WMRequestStream {
 public:
  ~WMRequestStream();
  WMRequestStream(const WMRequestStream&) = delete;
  WMRequestStream& operator=(const WMRequestStream&) = delete;

  // Fills the buffer (fewer bytes only at the end of the stream); -9 when the body fails.
  int32_t Read(uint8_t* buffer, int32_t size);

 private:
  friend int32_t write_wm_packet(int32_t, WMPacket*, BodyReader, std::unique_ptr<WMRequestStream>*);
  WMRequestStream() = default;

  int32_t FillChunks();
  int32_t Encrypt(const uint8_t* input, uint8_t* output, int32_t length);

  const CryptoProviderTable* provider_ = nullptr;
  void* cipher_ = nullptr;
  Bytes headers_;  // public header, then private header
  size_t headers_pos_ = 0;
  BodyReader body_;
  bool body_ended_ = false;
  // Chunk records (a length byte, then the chunk) waiting to be read, encrypted together.
  static constexpr int32_t kChunksPerFill = 32;
  static constexpr int32_t kChunkRecordSize = kRequestChunkSize + 1;
  uint8_t chunks_[kChunksPerFill * kChunkRecordSize] = {};
  int32_t chunks_length_ = 0;
  int32_t chunks_pos_ = 0;
};

// Builds the stream of a request packet over the body reader (which may be empty). Returns 0,
// -1 (an encrypted packet with neither public key nor key material), -2, or the result of a
// failing provider slot; on failure the reader is released and `stream` is empty. The packet
// gets its key field and, when it needed one, its fresh session key.
int32_t write_wm_packet(int32_t provider_handle, WMPacket* packet, BodyReader body,
                        std::unique_ptr<WMRequestStream>* stream);

}  // namespace wayline
