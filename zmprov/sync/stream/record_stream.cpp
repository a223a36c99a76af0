#include "zmprov/sync/stream/record_stream.h"

#include <algorithm>
#include <array>

namespace zm::sync {
namespace {

// Room a new record needs before the buffer is written out first.
constexpr size_t kMinRecordRoom = 16;
constexpr size_t kScrambleBlock = 8;
constexpr size_t kScrambleGroup = 4;
constexpr size_t kSkipPiece = 4096;
// How far back read-ahead may reach; older segments are forgotten.
constexpr uint64_t kMaxReadAhead = uint64_t{1} << 24;
constexpr uint16_t kFirstHeaderRest = kFirstHeaderSize - 2;
constexpr uint16_t kContinuationHeaderRest = kContinuationHeaderSize - 2;

void PutLittle(uint8_t* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittle(const uint8_t* in, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{in[i]} << (8 * i);
  return value;
}

void RunHook(StreamIoHooks::Hook hook, void* context) {
  if (hook != nullptr) hook(context);
}

}  // namespace

RecordStream::RecordStream() = default;

void RecordStream::ResetState() {
  write_pos_ = kFirstHeaderSize;
  segment_start_ = 0;
  open_type_ = 0;
  open_id_ = 0;
  id_counter_ = kFirstRecordId;
  out_segment_ = 0;
  total_written_ = 0;
  last_begun_ = 0;
  payload_left_ = 0;
  in_type_ = 0;
  in_id_ = 0;
  in_segment_ = 0;
  in_length_ = 0;
  in_flags_ = 0;
  total_read_ = 0;
  restart_base_ = 0;
  header_size_ = kFirstHeaderSize;
  history_.clear();
  history_payload_ = 0;
  last_keep_alive_ = 0;
  keep_alive_interval_ = kDefaultKeepAliveInterval;
  in_call_ = false;
  digest_mode_ = false;
}

bool RecordStream::Open(ClientSyncStream* stream, const AllocatorCallbacks& callbacks,
                        StreamErrorInfo& error, size_t buffer_size) {
  return Reset(stream, callbacks, error, buffer_size);
}

bool RecordStream::Reset(ClientSyncStream* stream, const AllocatorCallbacks& callbacks,
                         StreamErrorInfo& error, size_t buffer_size) {
  stream_ = stream;
  callbacks_ = &callbacks;
  error_ = &error;
  ResetState();
  if (buffer_.size() < buffer_size) {
    try {
      std::vector<uint8_t>(buffer_size).swap(buffer_);
    } catch (const std::bad_alloc&) {
      error.Set(StreamCode::kNoMemory);
      return false;
    }
  }
  return true;
}

void RecordStream::Close() { std::vector<uint8_t>().swap(buffer_); }

void RecordStream::SetKeepAliveInterval(uint32_t timeout_seconds) {
  keep_alive_interval_ = static_cast<uint16_t>((uint64_t{timeout_seconds} + 1) / 2);
}

void RecordStream::CloseSegment(bool last) {
  uint8_t* header = buffer_.data() + segment_start_;
  PutLittle(header, write_pos_ - segment_start_ - 2, 2);
  PutLittle(header + 2, open_id_, 2);
  uint8_t flags = out_segment_ == 0 ? kFirstSegmentFlag : 0;
  if (last) flags = static_cast<uint8_t>(flags | kLastSegmentFlag);
  header[4] = flags;
  if (out_segment_ == 0) {
    PutLittle(header + 5, open_type_, 2);
  } else {
    PutLittle(header + 5, out_segment_, 4);
  }
}

bool RecordStream::WriteBuffer() {
  const auto n = static_cast<int32_t>(write_pos_);
  RunHook(hooks_.before_write, hooks_.context);
  in_call_ = true;
  const int32_t wrote = stream_->WriteAll(buffer_.data(), n);
  in_call_ = false;
  RunHook(hooks_.after_write, hooks_.context);
  write_pos_ = 0;
  segment_start_ = 0;
  if (wrote != n) {
    error_->Set(StreamCode::kSend);
    return false;
  }
  return true;
}

bool RecordStream::BeginRecord(uint16_t type, uint16_t id) {
  if (Failed() || buffer_.empty()) return false;
  if (open_type_ != 0) {
    CloseSegment(true);
    segment_start_ = write_pos_;
  } else {
    segment_start_ = write_pos_ - kFirstHeaderSize;
  }
  if (buffer_.size() - segment_start_ < kMinRecordRoom) {
    write_pos_ = segment_start_;
    if (!WriteBuffer()) return false;
  }
  write_pos_ = segment_start_ + kFirstHeaderSize;
  open_type_ = type;
  out_segment_ = 0;
  if (id != 0) {
    open_id_ = id;
  } else {
    open_id_ = id_counter_;
    id_counter_ = id_counter_ == kLastRecordId ? kFirstRecordId : id_counter_ + 1;
  }
  last_begun_ = open_id_;
  return true;
}

bool RecordStream::WriteRaw(const uint8_t* data, size_t n) {
  if (Failed()) return false;
  if (digest_mode_) {
    digest_.Update(data, n);
    return true;
  }
  if (open_type_ == 0) return false;
  for (;;) {
    const size_t take = std::min(n, buffer_.size() - write_pos_);
    std::copy_n(data, take, buffer_.data() + write_pos_);
    write_pos_ += take;
    total_written_ += static_cast<uint32_t>(take);
    data += take;
    n -= take;
    if (n == 0) return true;
    if (!FlushSegment()) return false;
  }
}

bool RecordStream::Emit(const uint8_t* data, size_t n) { return WriteRaw(data, n); }

bool RecordStream::WriteU8(uint8_t value) { return Emit(&value, 1); }

bool RecordStream::WriteU16(uint32_t value) {
  std::array<uint8_t, 2> bytes;
  PutLittle(bytes.data(), value, bytes.size());
  return Emit(bytes.data(), bytes.size());
}

bool RecordStream::WriteU32(uint32_t value) {
  std::array<uint8_t, 4> bytes;
  PutLittle(bytes.data(), value, bytes.size());
  return Emit(bytes.data(), bytes.size());
}

bool RecordStream::WriteU64(uint64_t value) {
  std::array<uint8_t, 8> bytes;
  PutLittle(bytes.data(), value, bytes.size());
  return Emit(bytes.data(), bytes.size());
}

bool RecordStream::WriteString32(std::string_view text) {
  return WriteU32(static_cast<uint32_t>(text.size())) &&
         Emit(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The length travels modulo 65536, and so many bytes follow.
bool RecordStream::WriteString16(std::string_view text) {
  const auto length = static_cast<uint16_t>(text.size());
  return WriteU16(length) && Emit(reinterpret_cast<const uint8_t*>(text.data()), length);
}

bool RecordStream::WriteString8(std::string_view text) {
  const auto length = static_cast<uint8_t>(text.size());
  return WriteU8(length) && Emit(reinterpret_cast<const uint8_t*>(text.data()), length);
}

bool RecordStream::WriteBytes32(std::span<const uint8_t> bytes) {
  return WriteU32(static_cast<uint32_t>(bytes.size())) && Emit(bytes.data(), bytes.size());
}

bool RecordStream::WriteBytes16(std::span<const uint8_t> bytes) {
  const auto length = static_cast<uint16_t>(bytes.size());
  return WriteU16(length) && Emit(bytes.data(), length);
}

bool RecordStream::WriteBits(const uint8_t* bits, uint16_t n) {
  const size_t bytes = n == 0 ? 1 : (n - 1u) / 8 + 1;
  if (!WriteU16(n)) return false;
  if (n == 0) return WriteU8(bits == nullptr ? 0 : bits[0]);
  return Emit(bits, bytes);
}

bool RecordStream::WriteBits64(uint64_t bits, uint16_t n) {
  std::array<uint8_t, 8> bytes;
  PutLittle(bytes.data(), bits, bytes.size());
  const size_t count = n == 0 ? 1 : (n - 1u) / 8 + 1;
  if (count > bytes.size()) return false;
  return WriteU16(n) && Emit(bytes.data(), count);
}

bool RecordStream::WriteScrambledString(const char* text, size_t length) {
  if (text == nullptr) return WriteU16(0);
  const size_t block = kScrambleBlock * ((length + 1) / kScrambleBlock) + kScrambleBlock;
  std::vector<uint8_t> bytes(block, 0);
  PutLittle(bytes.data(), length, 2);
  std::copy_n(text, length, bytes.begin() + 2);
  uint32_t key = kScrambleKey;
  for (size_t at = 0; at < block; at += kScrambleGroup) {
    for (size_t i = 0; i < kScrambleGroup; ++i) {
      bytes[at + i] = static_cast<uint8_t>(bytes[at + i] ^ (key >> (8 * i)));
    }
    key += kScrambleKey;
  }
  return WriteU16(static_cast<uint32_t>(block)) && Emit(bytes.data(), block);
}

bool RecordStream::FlushSegment() {
  if (Failed()) return false;
  if (open_type_ == 0) return false;
  CloseSegment(false);
  if (!WriteBuffer()) return false;
  ++out_segment_;
  write_pos_ = kContinuationHeaderSize;
  return true;
}

bool RecordStream::FlushMessage(bool final) {
  if (Failed()) return false;
  if (open_type_ != 0) {
    CloseSegment(true);
    open_type_ = 0;
    if (!WriteBuffer()) return false;
    write_pos_ = kFirstHeaderSize;
  }
  RunHook(hooks_.before_write, hooks_.context);
  in_call_ = true;
  stream_->Flush(final);
  in_call_ = false;
  RunHook(hooks_.after_write, hooks_.context);
  return !error_->HasError();
}

size_t RecordStream::CopyToBuffer(const uint8_t* data, size_t n) {
  if (Failed() || open_type_ == 0) return 0;
  const size_t take = std::min(n, BufferSpace());
  std::copy_n(data, take, buffer_.data() + write_pos_);
  write_pos_ += take;
  total_written_ += static_cast<uint32_t>(take);
  return take;
}

void RecordStream::BeginDigest() {
  digest_.Restart();
  digest_mode_ = true;
}

void RecordStream::EndDigest(uint8_t* digest) {
  digest_.Final(digest);
  digest_mode_ = false;
}

bool RecordStream::ReadFromStream(uint8_t* buffer, size_t n) {
  RunHook(hooks_.before_read, hooks_.context);
  const int32_t got = stream_->ReadAll(buffer, static_cast<int32_t>(n));
  RunHook(hooks_.after_read, hooks_.context);
  if (got == static_cast<int32_t>(n)) return true;
  // A layer that ended short without saying why still must not look like success.
  error_->SetNumber(StreamCode::kReceive, 0, n);
  return false;
}

bool RecordStream::ReadHeader(bool continuation) {
  const SegmentMark finished{
      in_segment_, in_length_, restart_base_,
      header_size_ == kFirstHeaderSize ? kFirstHeaderRest : kContinuationHeaderRest};
  const uint16_t reading_type = in_type_;
  const bool had_segment = in_id_ != 0;
  for (;;) {
    std::array<uint8_t, kContinuationHeaderSize> header;
    if (!ReadFromStream(header.data(), kFirstHeaderSize)) return false;
    const auto length = static_cast<uint16_t>(GetLittle(header.data(), 2));
    const auto id = static_cast<uint16_t>(GetLittle(header.data() + 2, 2));
    const uint8_t flags = header[4];
    if (length < kFirstHeaderRest) {
      error_->Set(StreamCode::kFraming);
      return false;
    }
    uint32_t segment = 0;
    uint16_t type = reading_type;
    size_t header_size = kFirstHeaderSize;
    if ((flags & kFirstSegmentFlag) != 0) {
      type = static_cast<uint16_t>(GetLittle(header.data() + 5, 2));
    } else {
      // A continuation's header is longer; a length that cannot hold it is a bad segment.
      if (length < kContinuationHeaderRest) {
        error_->Set(StreamCode::kFraming);
        return false;
      }
      if (!ReadFromStream(header.data() + kFirstHeaderSize,
                          kContinuationHeaderSize - kFirstHeaderSize)) {
        return false;
      }
      segment = static_cast<uint32_t>(GetLittle(header.data() + 5, 4));
      header_size = kContinuationHeaderSize;
    }
    const uint32_t payload = length - static_cast<uint32_t>(header_size) + 2;
    if (id == kKeepAliveId) {
      // Keep-alives are skipped, payload and all, wherever they come.
      std::array<uint8_t, kSkipPiece> sink;
      for (uint32_t left = payload; left > 0;) {
        const uint32_t take = std::min<uint32_t>(left, kSkipPiece);
        if (!ReadFromStream(sink.data(), take)) return false;
        left -= take;
      }
      continue;
    }
    if (continuation && (flags & kFirstSegmentFlag) != 0) {
      error_->Set(StreamCode::kFraming);
      return false;
    }
    if ((flags & kFirstSegmentFlag) != 0) {
      history_.clear();
      history_payload_ = 0;
    } else if (had_segment) {
      history_.push_back(finished);
      history_payload_ += finished.length - finished.header_rest;
      while (history_.size() > 1 &&
             history_payload_ - (history_.front().length - history_.front().header_rest) >=
                 kMaxReadAhead) {
        history_payload_ -= history_.front().length - history_.front().header_rest;
        history_.pop_front();
      }
    }
    in_id_ = id;
    in_flags_ = flags;
    in_type_ = type;
    in_segment_ = segment;
    in_length_ = length;
    header_size_ = static_cast<uint32_t>(header_size);
    payload_left_ = payload;
    restart_base_ = 0;
    return true;
  }
}

int32_t RecordStream::ReadRaw(uint8_t* buffer, size_t n) {
  if (Failed()) return -1;
  if (in_id_ == 0) return 0;
  size_t got = 0;
  for (;;) {
    const size_t take = std::min<size_t>(n - got, payload_left_);
    if (take > 0) {
      if (!ReadFromStream(buffer + got, take)) return -1;
      got += take;
      payload_left_ -= static_cast<uint32_t>(take);
      total_read_ += static_cast<uint32_t>(take);
    }
    if (got == n) return static_cast<int32_t>(got);
    if ((in_flags_ & kLastSegmentFlag) != 0) return static_cast<int32_t>(got);
    if (!ReadHeader(true)) return -1;
  }
}

bool RecordStream::ReadU8(uint8_t& value) { return ReadRaw(&value, 1) == 1; }

bool RecordStream::ReadU16(uint16_t& value) {
  std::array<uint8_t, 2> bytes;
  if (ReadRaw(bytes.data(), bytes.size()) != 2) return false;
  value = static_cast<uint16_t>(GetLittle(bytes.data(), bytes.size()));
  return true;
}

bool RecordStream::ReadU32(uint32_t& value) {
  std::array<uint8_t, 4> bytes;
  if (ReadRaw(bytes.data(), bytes.size()) != 4) return false;
  value = static_cast<uint32_t>(GetLittle(bytes.data(), bytes.size()));
  return true;
}

bool RecordStream::ReadU64(uint64_t& value) {
  std::array<uint8_t, 8> bytes;
  if (ReadRaw(bytes.data(), bytes.size()) != 8) return false;
  value = GetLittle(bytes.data(), bytes.size());
  return true;
}

bool RecordStream::SkipBytes(size_t n) {
  std::array<uint8_t, kSkipPiece> sink;
  while (n > 0) {
    const size_t take = std::min(n, sink.size());
    const int32_t got = ReadRaw(sink.data(), take);
    if (got != static_cast<int32_t>(take)) return false;
    n -= take;
  }
  return true;
}

bool RecordStream::SkipRecordRest() {
  if (Failed()) return false;
  if (in_id_ == 0) return true;
  std::array<uint8_t, kSkipPiece> sink;
  for (;;) {
    while (payload_left_ > 0) {
      const size_t take = std::min<size_t>(payload_left_, sink.size());
      if (!ReadFromStream(sink.data(), take)) return false;
      payload_left_ -= static_cast<uint32_t>(take);
      total_read_ += static_cast<uint32_t>(take);
    }
    if ((in_flags_ & kLastSegmentFlag) != 0) return true;
    if (!ReadHeader(true)) return false;
  }
}

bool RecordStream::NextRecord() {
  if (Failed()) return false;
  if (in_id_ != 0 && !SkipRecordRest()) return false;
  return ReadHeader(false);
}

bool RecordStream::SkipToRecord(uint16_t id) {
  const uint16_t wanted = id == kLastBegunId ? last_begun_ : id;
  do {
    if (!NextRecord()) return false;
  } while (in_id_ != wanted);
  return SkipRecordRest();
}

void RecordStream::GetRestartPoint(uint32_t read_ahead, uint32_t& segment, uint32_t& offset) const {
  uint32_t consumed = static_cast<uint16_t>(in_length_ - payload_left_);
  uint32_t header_rest =
      header_size_ == kFirstHeaderSize ? kFirstHeaderRest : kContinuationHeaderRest;
  uint32_t base = restart_base_;
  segment = in_segment_;
  uint32_t k = read_ahead;
  // Walk back over as many earlier segments as the read-ahead covers.
  for (auto it = history_.rbegin(); consumed - header_rest < k && it != history_.rend(); ++it) {
    k -= consumed - header_rest;
    segment = it->number;
    consumed = it->length;
    base = it->base;
    header_rest = it->header_rest;
  }
  offset = base + consumed - k;
}

void RecordStream::SetRestartBase(uint32_t offset) { restart_base_ = offset - header_size_ + 2; }

bool RecordStream::KeepAlive() {
  if (Failed()) return false;
  const uint32_t now = NowSeconds();
  if (now < uint64_t{last_keep_alive_} + keep_alive_interval_) return true;
  const auto last_send =
      static_cast<uint32_t>(stream_->GetOption(static_cast<uint32_t>(LayerType::kTcpip),
                                               static_cast<uint32_t>(StreamOption::kLastSendTime)));
  if (last_send == 0) return true;
  last_keep_alive_ = last_send;
  if (now < uint64_t{last_send} + keep_alive_interval_) return true;
  last_keep_alive_ = now;
  if (stream_->GetOption(0, static_cast<uint32_t>(StreamOption::kNeedsRequestEnds)) != 0) {
    stream_->EndExchangeStep();
    return !error_->HasError();
  }
  if (in_call_) return true;
  if (open_type_ != 0) return FlushSegment();
  // A keep-alive is not a record of the conversation: the last record begun stays.
  const uint16_t last_begun = last_begun_;
  const bool ok = BeginRecord(kKeepAliveType, kKeepAliveId) && FlushMessage(false);
  last_begun_ = last_begun;
  return ok;
}

}  // namespace zm::sync
