#include "zmprov/engine/catalog/serial_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zm {
namespace {

constexpr size_t kMaxNumberBytes = 10;
constexpr uint8_t kMoreBit = 0x80;
constexpr uint8_t kGroupMask = 0x7F;
constexpr unsigned kGroupBits = 7;
constexpr uint8_t kLengthKindMask = kItemLengthBit | kItemNullBit;
constexpr size_t kSkipChunk = 256;
constexpr size_t kStringChunk = 4096;
constexpr uint32_t kByteMask = 0xFF;
constexpr unsigned kByteBits = 8;

bool HasLength(uint8_t flags) { return (flags & kLengthKindMask) == kItemLengthBit; }
bool IsNullBlock(uint8_t flags) { return (flags & kLengthKindMask) == kLengthKindMask; }

}  // namespace

uint8_t ScrambleStart(uint32_t tag) {
  return static_cast<uint8_t>((tag & kByteMask) ^ ((tag >> kByteBits) & kByteMask));
}

void ScrambleBytes(uint32_t tag, uint8_t* data, size_t length) {
  uint8_t key = ScrambleStart(tag);
  for (size_t i = 0; i < length; ++i) {
    key = static_cast<uint8_t>(key + kScrambleAddend);
    data[i] = static_cast<uint8_t>(data[i] ^ key);
  }
}

bool ZMSerialStream::Raw(RawMode mode, uint8_t* buffer, size_t length) {
  if (RawFailed()) {
    if (mode == RawMode::kRead && buffer != nullptr) std::memset(buffer, 0, length);
    return false;
  }
  status_ = static_cast<uint16_t>(status_ | RawOp(mode, buffer, length));
  if (RawFailed() && mode == RawMode::kRead && buffer != nullptr) std::memset(buffer, 0, length);
  return !RawFailed();
}

void ZMSerialStream::WriteNumber(uint64_t v) {
  std::array<uint8_t, kMaxNumberBytes> bytes{};
  size_t n = 0;
  do {
    uint8_t b = static_cast<uint8_t>(v & kGroupMask);
    v >>= kGroupBits;
    if (v != 0) b = static_cast<uint8_t>(b | kMoreBit);
    bytes[n++] = b;
  } while (v != 0);
  Raw(RawMode::kWrite, bytes.data(), n);
}

uint64_t ZMSerialStream::ReadNumber() {
  uint64_t v = 0;
  for (size_t i = 0; i < kMaxNumberBytes; ++i) {
    uint8_t b = 0;
    if (!Raw(RawMode::kRead, &b, 1)) return 0;
    const uint64_t group = b & kGroupMask;
    // The tenth byte may only carry the top bit of a 64-bit value.
    if (i == kMaxNumberBytes - 1 && (group > 1 || (b & kMoreBit) != 0)) break;
    v |= group << (kGroupBits * i);
    if ((b & kMoreBit) == 0) return v;
  }
  status_ = static_cast<uint16_t>(status_ | kStreamShortTransfer);
  return 0;
}

void ZMSerialStream::WriteHeader(uint32_t tag, uint8_t flags, uint64_t length) {
  WriteNumber(tag);
  WriteNumber(flags);
  if (HasLength(flags)) WriteNumber(length);
}

bool ZMSerialStream::ReadHeader() {
  const uint64_t tag = ReadNumber();
  const uint64_t flags = ReadNumber();
  if (RawFailed() || tag > UINT32_MAX || flags > UINT8_MAX) {
    status_ = static_cast<uint16_t>(status_ | kStreamShortTransfer);
    state_ = State::kReading;
    return false;
  }
  tag_ = static_cast<uint32_t>(tag);
  flags_ = static_cast<uint8_t>(flags);
  length_ = HasLength(flags_) ? ReadNumber() : 0;
  if (RawFailed()) return false;
  state_ = State::kHeaderPending;
  return true;
}

void ZMSerialStream::SkipBytes(uint64_t n) {
  std::array<uint8_t, kSkipChunk> scratch{};
  while (n > 0 && !RawFailed()) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, scratch.size()));
    Raw(RawMode::kRead, scratch.data(), piece);
    n -= piece;
  }
}

void ZMSerialStream::SkipCurrent() {
  if (HasLength(flags_)) {
    SkipBytes(length_);
  } else if (!IsNullBlock(flags_)) {
    switch (flags_ & kItemKindMask) {
      case kItemByte:
        SkipBytes(1);
        break;
      case kItemInteger:
        ReadNumber();
        break;
      default:
        break;
    }
  }
  state_ = State::kReading;
}

bool ZMSerialStream::Seek(uint32_t tag) {
  if (mode_ != Mode::kRead || state_ == State::kClosed) return false;
  while (!RawFailed()) {
    if (state_ != State::kHeaderPending && !ReadHeader()) return false;
    if (tag_ == tag) return true;
    if (tag_ == kStreamEndTag) {
      // Past the end every read fails, so the item counts as absent.
      status_ = static_cast<uint16_t>(status_ | kStreamPassedEnd);
      state_ = State::kReading;
      continue;
    }
    SkipCurrent();
    status_ = static_cast<uint16_t>(status_ | kStreamItemSkipped);
  }
  return false;
}

void ZMSerialStream::Open(Mode mode, uint16_t initial_status) {
  mode_ = mode;
  status_ = initial_status;
  if (status_ == 0) Raw(RawMode::kStart, nullptr, 0);
  if (mode == Mode::kWrite) {
    state_ = State::kWriting;
    WriteNumber(0);
    const uint8_t zero = 0;
    WriteHeader(kStreamHeaderTag, kItemBlock, 1);
    Raw(RawMode::kWrite, const_cast<uint8_t*>(&zero), 1);
    return;
  }
  state_ = State::kReading;
  ReadNumber();
  if (ReadHeader()) SkipCurrent();
}

void ZMSerialStream::End() {
  if (state_ == State::kClosed) return;
  if (mode_ == Mode::kWrite) {
    WriteHeader(kStreamEndTag, kItemMarker, 0);
  } else if (Seek(kStreamEndTag)) {
    state_ = State::kReading;
  }
  if (!RawFailed()) Raw(RawMode::kClose, nullptr, 0);
  state_ = State::kClosed;
}

void ZMSerialStream::Field(uint32_t tag, uint8_t kind, void* address, size_t width) {
  if (mode_ == Mode::kWrite) {
    if (state_ != State::kWriting) return;
    WriteHeader(tag, kind, 0);
    uint64_t v = 0;
    if (width == 1) {
      Raw(RawMode::kWrite, static_cast<uint8_t*>(address), 1);
      return;
    }
    if (width == 0) return;
    std::memcpy(&v, address, std::min(width, sizeof(v)));
    WriteNumber(v);
    return;
  }
  uint64_t v = 0;
  if (Seek(tag)) {
    if (!HasLength(flags_) && !IsNullBlock(flags_)) {
      switch (flags_ & kItemKindMask) {
        case kItemByte: {
          uint8_t b = 0;
          Raw(RawMode::kRead, &b, 1);
          v = b;
          break;
        }
        case kItemInteger:
          v = ReadNumber();
          break;
        default:
          break;
      }
      state_ = State::kReading;
    } else {
      SkipCurrent();
    }
  }
  if (width > 0 && address != nullptr) std::memcpy(address, &v, std::min(width, sizeof(v)));
}

void ZMSerialStream::WriteBlock(uint32_t tag, const uint8_t* data, size_t length) {
  if (mode_ != Mode::kWrite || state_ != State::kWriting) return;
  if (data == nullptr) {
    WriteHeader(tag, kItemNullBlock, 0);
    return;
  }
  const uint8_t flags = scramble_ ? kItemScrambledBlock : kItemBlock;
  WriteHeader(tag, flags, length);
  if (!scramble_) {
    Raw(RawMode::kWrite, const_cast<uint8_t*>(data), length);
    return;
  }
  std::vector<uint8_t> copy(data, data + length);
  ScrambleBytes(tag, copy.data(), copy.size());
  Raw(RawMode::kWrite, copy.data(), copy.size());
}

bool ZMSerialStream::String(uint32_t tag, char* buffer, size_t size) {
  if (mode_ == Mode::kWrite) {
    const auto* text = reinterpret_cast<const uint8_t*>(buffer);
    WriteBlock(tag, text, text == nullptr ? 0 : std::strlen(buffer));
    return false;
  }
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (!Seek(tag)) return false;
  if (IsNullBlock(flags_)) {
    state_ = State::kReading;
    return true;
  }
  if (!HasLength(flags_) || buffer == nullptr || size == 0) {
    SkipCurrent();
    return false;
  }
  const size_t n = static_cast<size_t>(std::min<uint64_t>(length_, size - 1));
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  Raw(RawMode::kRead, out, n);
  if (length_ > n) {
    status_ = static_cast<uint16_t>(status_ | kStreamBlockCut);
    SkipBytes(length_ - n);
  }
  if ((flags_ & kItemScrambledBit) != 0) ScrambleBytes(tag, out, n);
  buffer[n] = '\0';
  state_ = State::kReading;
  return false;
}

std::optional<std::string> ZMSerialStream::ReadString(uint32_t tag, size_t limit) {
  if (!Seek(tag)) return std::nullopt;
  if (!HasLength(flags_)) {
    SkipCurrent();
    return std::nullopt;
  }
  const uint64_t keep = std::min<uint64_t>(length_, limit);
  std::string text;
  // Grows as bytes arrive, so that a bogus length in a short stream allocates little.
  while (text.size() < keep && !RawFailed()) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(keep - text.size(), kStringChunk));
    const size_t at = text.size();
    text.resize(at + piece);
    Raw(RawMode::kRead, reinterpret_cast<uint8_t*>(text.data() + at), piece);
  }
  if (length_ > keep) {
    status_ = static_cast<uint16_t>(status_ | kStreamBlockCut);
    SkipBytes(length_ - keep);
  }
  if ((flags_ & kItemScrambledBit) != 0) {
    ScrambleBytes(tag, reinterpret_cast<uint8_t*>(text.data()), text.size());
  }
  state_ = State::kReading;
  if (RawFailed()) return std::nullopt;
  return text;
}

void ZMSerialStream::WriteString(uint32_t tag, const std::string* text) {
  if (text == nullptr) {
    WriteBlock(tag, nullptr, 0);
  } else {
    WriteBlock(tag, reinterpret_cast<const uint8_t*>(text->data()), text->size());
  }
}

size_t ZMSerialStream::Bytes(uint32_t tag, uint8_t* buffer, size_t length) {
  if (mode_ == Mode::kWrite) {
    WriteBlock(tag, buffer, length);
    return length;
  }
  if (!Seek(tag)) return 0;
  if (!HasLength(flags_)) {
    SkipCurrent();
    return 0;
  }
  const size_t n = static_cast<size_t>(std::min<uint64_t>(length_, length));
  Raw(RawMode::kRead, buffer, n);
  if (length_ > n) {
    status_ = static_cast<uint16_t>(status_ | kStreamBlockCut);
    SkipBytes(length_ - n);
  }
  if ((flags_ & kItemScrambledBit) != 0) ScrambleBytes(tag, buffer, n);
  state_ = State::kReading;
  return n;
}

uint32_t ZMSerialStream::PeekTag() {
  if (mode_ != Mode::kRead || state_ == State::kClosed) return 0;
  if (state_ != State::kHeaderPending && !ReadHeader()) return 0;
  return tag_;
}

uint8_t ZMSerialStreamMemory::RawOp(RawMode mode, uint8_t* buffer, size_t length) {
  switch (mode) {
    case RawMode::kRead: {
      const size_t n = std::min(length, bytes_.size() - position_);
      // An empty stream (a damaged catalog row) has no bytes to copy from.
      if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
      position_ += n;
      return n == length ? 0 : kStreamShortTransfer;
    }
    case RawMode::kWrite:
      bytes_.insert(bytes_.end(), buffer, buffer + length);
      return 0;
    default:
      return 0;
  }
}

ZMSerialStreamBlob::~ZMSerialStreamBlob() {
  if (chain_ != nullptr) chain_->Close();
}

void ZMSerialStreamBlob::OpenRead(uint16_t table, const uint8_t* reference) {
  chain_ = std::make_unique<LongValueChain>(storage_);
  reference_.fill(0);
  if (reference == nullptr || LongRefFirst(reference) == 0) {
    Open(Mode::kRead, kStreamShortTransfer);
    return;
  }
  std::memcpy(reference_.data(), reference, reference_.size());
  if (!chain_->Open(reference_.data(), table)) {
    Open(Mode::kRead, kStreamShortTransfer);
    return;
  }
  Open(Mode::kRead);
}

void ZMSerialStreamBlob::OpenWrite(uint16_t table) {
  chain_ = std::make_unique<LongValueChain>(storage_);
  reference_.fill(0);
  if (!chain_->Create(kNoLongValueCursor, reference_.data(), table)) {
    Open(Mode::kWrite, kStreamShortTransfer);
    return;
  }
  Open(Mode::kWrite);
}

void ZMSerialStreamBlob::Close() {
  End();
  if (chain_ != nullptr) chain_->Close();
  chain_.reset();
}

uint8_t ZMSerialStreamBlob::RawOp(RawMode mode, uint8_t* buffer, size_t length) {
  if (chain_ == nullptr) return kStreamShortTransfer;
  switch (mode) {
    case RawMode::kRead:
      return chain_->Read(buffer, length) == length ? 0 : kStreamShortTransfer;
    case RawMode::kWrite:
      return chain_->Write(buffer, length) == length ? 0 : kStreamShortTransfer;
    case RawMode::kClose:
      return (CurrentMode() == Mode::kWrite && !chain_->Finish()) ? kStreamShortTransfer : 0;
    default:
      return 0;
  }
}

}  // namespace zm
