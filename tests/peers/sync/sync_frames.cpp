#include "tests/peers/sync/sync_frames.h"

namespace qv_peers {
namespace {

constexpr size_t kFirstHeader = 7;
constexpr size_t kNextHeader = 9;
constexpr uint8_t kFirst = 1;
constexpr uint8_t kLast = 2;

uint32_t Le(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return value;
}

void PutLe(std::string& out, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::optional<SyncRecord> SyncFrameReader::Next() {
  while (!malformed_) {
    if (buffer_.size() < kFirstHeader) return std::nullopt;
    const uint32_t length = Le(buffer_, 0, 2);
    const auto id = static_cast<uint16_t>(Le(buffer_, 2, 2));
    const auto flags = static_cast<uint8_t>(buffer_[4]);
    const bool first = (flags & kFirst) != 0;
    const size_t header = first ? kFirstHeader : kNextHeader;
    if (length + 2 < header) {
      malformed_ = true;
      return std::nullopt;
    }
    if (buffer_.size() < length + 2) return std::nullopt;
    const std::string segment = buffer_.substr(0, length + 2);
    buffer_.erase(0, length + 2);
    if (id == kSyncKeepAliveId) {
      ++keep_alives_;
      continue;
    }
    if (first) {
      if (partial_) {
        malformed_ = true;
        return std::nullopt;
      }
      partial_ = SyncRecord{id, static_cast<uint16_t>(Le(segment, 5, 2)), {}};
      next_segment_ = 1;
    } else if (!partial_ || partial_->id != id || Le(segment, 5, 4) != next_segment_) {
      malformed_ = true;
      return std::nullopt;
    } else {
      ++next_segment_;
    }
    partial_->payload += segment.substr(header);
    if ((flags & kLast) != 0) {
      SyncRecord done = std::move(*partial_);
      partial_.reset();
      return done;
    }
  }
  return std::nullopt;
}

std::string EncodeSyncRecord(const SyncRecord& record, size_t segment_size) {
  std::string out;
  size_t at = 0;
  uint32_t segment = 0;
  do {
    const size_t header = segment == 0 ? kFirstHeader : kNextHeader;
    const size_t take = std::min(record.payload.size() - at, segment_size - header);
    const bool last = at + take == record.payload.size();
    PutLe(out, static_cast<uint32_t>(header + take - 2), 2);
    PutLe(out, record.id, 2);
    out.push_back(static_cast<char>((segment == 0 ? kFirst : 0) | (last ? kLast : 0)));
    if (segment == 0) {
      PutLe(out, record.type, 2);
    } else {
      PutLe(out, segment, 4);
    }
    out += record.payload.substr(at, take);
    at += take;
    ++segment;
    if (last) break;
  } while (true);
  return out;
}

std::string ResumeEncodedRecord(const std::string& encoded, uint32_t segment, uint32_t offset) {
  if (offset == 0) return encoded;
  std::string out;
  size_t at = 0;
  for (uint32_t number = 0; at + kFirstHeader <= encoded.size(); ++number) {
    const size_t length = Le(encoded, at, 2);
    const size_t end = at + length + 2;
    if (end > encoded.size()) return {};
    if (number > segment) {
      out += encoded.substr(at, end - at);
    } else if (number == segment) {
      const bool first = number == 0;
      const size_t header_rest = (first ? kFirstHeader : kNextHeader) - 2;
      if (offset < header_rest || offset > length) return {};
      const std::string payload = encoded.substr(at + 2 + offset, length - offset);
      const auto flags = static_cast<uint8_t>(encoded[at + 4]);
      PutLe(out, static_cast<uint32_t>(header_rest + payload.size()), 2);
      out += encoded.substr(at + 2, 2);
      out.push_back(static_cast<char>(flags));
      out += encoded.substr(at + 5, first ? 2 : 4);
      out += payload;
    }
    at = end;
  }
  return out;
}

std::optional<std::string> UnscrambleBlock(std::string_view block) {
  std::string plain(block);
  uint32_t key = kSyncScrambleKey;
  for (size_t at = 0; at < plain.size(); at += 4) {
    for (size_t i = 0; i < 4 && at + i < plain.size(); ++i) {
      plain[at + i] =
          static_cast<char>(static_cast<uint8_t>(plain[at + i]) ^ ((key >> (8 * i)) & 0xff));
    }
    key += kSyncScrambleKey;
  }
  if (plain.size() < 2) return std::nullopt;
  const uint32_t length = Le(plain, 0, 2);
  if (length + 2 > plain.size()) return std::nullopt;
  return plain.substr(2, length);
}

}  // namespace qv_peers
