#include "zmprov/api/objects/stream/column_stream_table.h"

#include <cstring>
#include <string_view>

namespace zm::api {

bool IsAppendKind(ColumnStreamKind kind) {
  return kind == ColumnStreamKind::kAppendNarrow || kind == ColumnStreamKind::kAppendBytes ||
         kind == ColumnStreamKind::kAppendWide;
}

void ColumnStreamTable::Init(uint16_t count) {
  slots_.clear();
  used_.clear();
  count_ = count;
}

// A slot's kind counts only while it holds a stream, so a slot without one is left as it is.
bool ColumnStreamTable::CloseOpenSlot(uint16_t ordinal) {
  Slot& slot = slots_[ordinal - 1];
  const bool ok = slot.stream->Close();
  slot.stream.reset();
  slot.kind = ColumnStreamKind::kNone;
  return ok;
}

bool ColumnStreamTable::CloseListed() {
  bool ok = true;
  for (const uint16_t ordinal : used_) ok = CloseSlot(ordinal) && ok;
  return ok;
}

ColumnStream* ColumnStreamTable::StreamFor(uint16_t ordinal, ColumnStreamKind kind) {
  if (ordinal == 0 || ordinal > count_) {
    // The source raises the bad ordinal as it does for any other column operation.
    source_.OpenColumnStream(ordinal, kind);
    return nullptr;
  }
  if (slots_.size() < count_) slots_.resize(count_);
  Slot& slot = slots_[ordinal - 1];
  if (slot.kind == kind && slot.stream != nullptr) return slot.stream.get();
  CloseSlot(ordinal);
  slot.stream = source_.OpenColumnStream(ordinal, kind);
  if (slot.stream == nullptr) return nullptr;
  slot.kind = kind;
  if (!slot.listed) {
    slot.listed = true;
    used_.push_back(ordinal);
  }
  return slot.stream.get();
}

uint32_t ColumnStreamTable::ReadText(uint16_t ordinal, ColumnStreamKind kind, void* buffer,
                                     size_t unit, uint32_t capacity, uint32_t offset) {
  ColumnStream* stream = StreamFor(ordinal, kind);
  if (stream == nullptr) return 0;
  if (offset != kContinueOffset) stream->Seek(offset);
  if (buffer == nullptr) return stream->Remaining();
  if (capacity == 0) return 0;
  const uint32_t n = stream->Read(buffer, capacity - 1);
  std::memset(static_cast<char*>(buffer) + static_cast<size_t>(n) * unit, 0, unit);
  return n;
}

uint32_t ColumnStreamTable::ReadNarrow(uint16_t ordinal, char* buffer, uint32_t capacity,
                                       uint32_t offset) {
  return ReadText(ordinal, ColumnStreamKind::kReadNarrow, buffer, sizeof(char), capacity, offset);
}

uint32_t ColumnStreamTable::ReadWide(uint16_t ordinal, char16_t* buffer, uint32_t capacity,
                                     uint32_t offset) {
  return ReadText(ordinal, ColumnStreamKind::kReadWide, buffer, sizeof(char16_t), capacity, offset);
}

uint32_t ColumnStreamTable::ReadBytes(uint16_t ordinal, uint8_t* buffer, uint32_t capacity,
                                      uint32_t offset) {
  ColumnStream* stream = StreamFor(ordinal, ColumnStreamKind::kReadBytes);
  if (stream == nullptr) return 0;
  if (offset != kContinueOffset) stream->Seek(offset);
  if (buffer == nullptr) return stream->Remaining();
  return stream->Read(buffer, capacity);
}

bool ColumnStreamTable::AppendNarrow(uint16_t ordinal, const char* text, int64_t length) {
  ColumnStream* stream = StreamFor(ordinal, ColumnStreamKind::kAppendNarrow);
  if (stream == nullptr) return false;
  const size_t n = length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length);
  return stream->Append(text, static_cast<uint32_t>(n));
}

bool ColumnStreamTable::AppendWide(uint16_t ordinal, const char16_t* text, int64_t length) {
  ColumnStream* stream = StreamFor(ordinal, ColumnStreamKind::kAppendWide);
  if (stream == nullptr) return false;
  const size_t n =
      length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
  return stream->Append(text, static_cast<uint32_t>(n));
}

bool ColumnStreamTable::AppendBytes(uint16_t ordinal, const uint8_t* data, int64_t length) {
  ColumnStream* stream = StreamFor(ordinal, ColumnStreamKind::kAppendBytes);
  if (stream == nullptr || length < 0) return false;
  return stream->Append(data, static_cast<uint32_t>(length));
}

}  // namespace zm::api
