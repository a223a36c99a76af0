/*
 * Keeps byte strings outside their rows as chains of linked storage records, each chain named by
 * an 8-byte reference the caller holds. Open or Create binds a stream to a reference; reading then
 * follows the links through NextRecord, while writing repeats Reserve, a copy to WritePointer and
 * Advance. Both share one pin, the offset in the pinned record and a running total, and ClosePage
 * drops only the pin, so the stream can take the record up again. A count in the first record lets
 * several owners share a chain until ReleaseLongValue brings it to zero.
 */
#include "zmprov/engine/longvalue/long_value_chain.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/value/pending_long_values.h"

namespace zm {
namespace {

constexpr uint16_t kFirstUserTempTable = 32768;
constexpr size_t kRefCountOffset = 4;

std::span<std::byte> RefBytes(uint8_t* reference) {
  return {reinterpret_cast<std::byte*>(reference), 8};
}

bool Damaged() {
  RaiseStorageFailure(kDamagedStructureReason);
  return false;
}

}  // namespace

uint32_t LongRefFirst(const uint8_t* reference) {
  return LoadLittle<uint32_t>(AsBytes(reference, 8), 0);
}
uint32_t LongRefLength(const uint8_t* reference) {
  return LoadLittle<uint32_t>(AsBytes(reference, 8), 4);
}
void SetLongRef(uint8_t* reference, uint32_t first, uint32_t length) {
  StoreLittle(RefBytes(reference), 0, first);
  StoreLittle(RefBytes(reference), 4, length);
}

// Table 5 maps to object 0x20005. The fixed table would come out as 0x2FFFE by the same rule, so
// its own object id is chosen first.
uint32_t LongValueObject(uint16_t table) {
  if (table == kFixedLongValueTable) return kFixedLongValueObject;
  return (kLongValueKind << 16) | table;
}

void LongValueChain::Init() {
  ClosePage();
  reference_ = nullptr;
  record_ = 0;
  total_ = 0;
  cursor_ = kNoLongValueCursor;
  table_ = kNoLongValueTable;
  position_ = 0;
  write_ = false;
}

bool LongValueChain::Open(uint8_t* reference, uint16_t table) {
  Init();
  reference_ = reference;
  table_ = table;
  return true;
}

bool LongValueChain::Create(uint16_t cursor, uint8_t* reference, uint16_t table) {
  Init();
  reference_ = reference;
  // A zero first id is what makes NewRecord treat its next record as the chain's first. A chain
  // the reference named before is not released here.
  SetLongRef(reference_, 0, 0);
  cursor_ = cursor;
  table_ = table;
  write_ = true;
  return true;
}

uint32_t LongValueChain::Link() const { return LoadLittle<uint32_t>(pin_.Bytes(), 0); }
void LongValueChain::SetLink(uint32_t link) { StoreLittle(pin_.Bytes(), 0, link); }

// A 16-byte first record with trailer 5 holds the count byte and 4 data bytes, so used is 5. A
// 300-byte record with trailer 10 has used = 300 - 4 - 10 = 286. Adding the link size to used
// gives the offset just past the data, which callers compare with position_.
bool LongValueChain::Used(uint32_t& used) const {
  const uint32_t s = Size();
  const uint32_t minimum = IsFirst() ? 1 : 0;
  if (s < kChainLinkSize + minimum) return false;
  if (Link() != kTrailerLink) {
    used = s - static_cast<uint32_t>(kChainLinkSize);
    return true;
  }
  const uint8_t trailer = Bytes()[s - 1];
  if (s <= kSmallRecordMax) {
    used = trailer;
  } else {
    if (trailer == 0 || trailer > s - kChainLinkSize) return false;
    used = s - static_cast<uint32_t>(kChainLinkSize) - trailer;
  }
  return used >= minimum && used <= s - kChainLinkSize;
}

bool LongValueChain::PinCurrent(bool write) {
  if (pin_.pinned()) return !write || storage_.PinRecordForWrite(pin_);
  if (record_ == 0) return false;
  return storage_.GetRecord(record_, write, pin_) != nullptr;
}

void LongValueChain::ClosePage() {
  if (pin_.pinned()) storage_.ReleaseRecord(pin_);
  pin_ = RecordPin{};
}

void LongValueChain::Reset() {
  ClosePage();
  total_ = 0;
  write_ = false;
}

bool LongValueChain::Repin() { return record_ == 0 || PinCurrent(write_); }

// Takes the record after the current one (the first when none is held).
bool LongValueChain::NextRecord() {
  uint32_t next = 0;
  if (record_ == 0) {
    next = LongRefFirst(reference_);
    steps_ = 0;
  } else {
    if (!PinCurrent(false)) return false;
    const uint32_t link = Link();
    if (link == 0 || link == kTrailerLink) return false;
    // No part of a chain has more records than the value has bytes, plus its first: links
    // that lead further run in a circle.
    if (++steps_ > LongRefLength(reference_) + 1) return Damaged();
    next = link;
  }
  if (next == 0) return false;
  ClosePage();
  record_ = next;
  if (storage_.GetRecord(record_, write_, pin_) == nullptr) return false;
  position_ = static_cast<uint32_t>(IsFirst() ? kFirstDataOffset : kDataOffset);
  uint32_t used = 0;
  if (!Used(used)) return Damaged();
  return true;
}

size_t LongValueChain::Read(uint8_t* buffer, size_t count) {
  if (reference_ == nullptr) return 0;
  size_t done = 0;
  while (done < count && total_ < LongRefLength(reference_)) {
    uint32_t used = 0;
    if (record_ != 0 && !PinCurrent(false)) break;
    // Used fills in the count before the comma, then the test asks whether the position has
    // reached the end of the data. With used 12 the data ends at offset 16, so a first record,
    // read from offset 5, gives 11 bytes before the next one is fetched.
    if (record_ == 0 || (Used(used), used + kChainLinkSize <= position_)) {
      if (!NextRecord()) break;
      if (!Used(used)) break;
    }
    const size_t room = used + kChainLinkSize - position_;
    const size_t n = std::min({room, count - done, size_t{LongRefLength(reference_) - total_}});
    if (buffer != nullptr) std::memcpy(buffer + done, Bytes() + position_, n);
    position_ += static_cast<uint32_t>(n);
    total_ += static_cast<uint32_t>(n);
    done += n;
  }
  return done;
}

size_t LongValueChain::ReadChar(uint8_t* buffer, size_t room) {
  if (room == 0) return 0;
  const LongValuePosition before{total_, record_, static_cast<uint16_t>(position_)};
  if (Read(buffer, 1) != 1) return 0;
  // A reported length below 1 counts as a single byte. A 3-byte character with room for 2 returns
  // 0, and so does one cut short by the end of the value; bytes already copied stay in the buffer.
  const auto length = static_cast<size_t>(std::max(1, DbCharLength(buffer)));
  if (length == 1) return 1;
  if (length > room || Read(buffer + 1, length - 1) != length - 1) {
    // Give the lead byte back.
    ClosePage();
    total_ = before.total;
    record_ = before.record;
    position_ = before.offset;
    steps_ = 0;
    return 0;
  }
  return length;
}

bool LongValueChain::HasMoreData() {
  return reference_ != nullptr && total_ < LongRefLength(reference_);
}

// Hands out a pointer into the pinned record instead of copying, so it holds only while that pin
// does. The chunk counts as passed at once and does not span two records, so a caller that wants
// the whole value loops until null.
const uint8_t* LongValueChain::NextChunk(size_t skip, size_t& length) {
  length = 0;
  if (skip > 0 && Read(nullptr, skip) != skip) return nullptr;
  if (!HasMoreData()) return nullptr;
  uint32_t used = 0;
  if (record_ != 0 && !PinCurrent(false)) return nullptr;
  if (record_ == 0 || (Used(used), used + kChainLinkSize <= position_)) {
    if (!NextRecord() || !Used(used)) return nullptr;
  }
  length = std::min<size_t>(used + kChainLinkSize - position_, LongRefLength(reference_) - total_);
  const uint8_t* at = Bytes() + position_;
  position_ += static_cast<uint32_t>(length);
  total_ += static_cast<uint32_t>(length);
  return at;
}

// Derives the end mark of the last record from its size and position. With 16 bytes and position 9
// the trailer is 9 - 4 = 5; with 400 bytes and position 380 it is the 20 free bytes. With nothing
// free the last byte is data, so link 0 is used and no trailer is written.
void LongValueChain::WriteTrailer() {
  const uint32_t s = Size();
  const uint32_t free = s - position_;
  if (free == 0) {
    SetLink(0);
    return;
  }
  SetLink(kTrailerLink);
  Bytes()[s - 1] = static_cast<uint8_t>(s <= kSmallRecordMax ? position_ - kChainLinkSize : free);
}

bool LongValueChain::NewRecord(size_t count, bool exact) {
  const bool first = LongRefFirst(reference_) == 0;
  uint32_t size = first ? kFirstRecordSize : kLaterRecordSize;
  // An exact first record for 20 bytes takes 20 + 4 + 1 = 25; a request for 1000 is held to 255,
  // and Reserve then reports the smaller room.
  if (exact) {
    size = static_cast<uint32_t>(
        std::min<size_t>(count + kChainLinkSize + (first ? 1 : 0), kSmallRecordMax));
  }
  RecordPin pin;
  const uint32_t record = storage_.AllocateRecord(LongValueObject(table_), size, pin);
  if (record == 0) return false;
  std::fill(pin.data, pin.data + pin.length, std::byte{0});
  if (first) {
    SetLongRef(reference_, record, LongRefLength(reference_));
    if (cursor_ != kNoLongValueCursor && table_ < kFirstUserTempTable && pending_ != nullptr) {
      pending_->Add(record, table_, cursor_);
    }
  } else {
    // Without a write pin on the old last record the new one cannot be linked, so it is given back
    // instead of being left outside the chain.
    if (!PinCurrent(true)) {
      storage_.ReleaseRecord(pin);
      storage_.FreeRecord(record);
      return false;
    }
    SetLink(record);
  }
  ClosePage();
  pin_ = pin;
  record_ = record;
  if (first) {
    // The count byte is one of the used bytes, so an empty 16-byte first record gets position 5
    // and trailer 1.
    Bytes()[kRefCountOffset] = 1;
    position_ = static_cast<uint32_t>(kFirstDataOffset);
  } else {
    position_ = static_cast<uint32_t>(kDataOffset);
  }
  WriteTrailer();
  return true;
}

size_t LongValueChain::Reserve(size_t count, bool exact) {
  if (reference_ == nullptr || !write_) return 0;
  if (record_ != 0 && PinCurrent(true)) {
    const uint32_t s = Size();
    const size_t free = s - position_;
    if (free >= count) return count;
    // A record above 255 bytes counts its unused bytes in one trailer byte, so it never grows
    // by more than leaves 255 of them unused.
    const size_t target =
        exact ? (s - free) + count
              : std::min<size_t>(s + kRecordGrowth, position_ + count + kRecordGrowth - 1);
    // Without exact, a full 16-byte record asked for 100 bytes aims for min(16 + 255, 16 + 100 +
    // 254) = 271 and still returns 100; the rest serves later calls.
    if (storage_.GrowRecord(pin_, static_cast<uint32_t>(target)) && Size() > s) {
      WriteTrailer();
      const size_t grown = Size() - position_;
      return std::min(grown, count);
    }
    // A record with a successor is read as full, so the last free bytes are used up before another
    // record is linked.
    if (free > 0) return free;
  }
  if (!NewRecord(count, exact)) return 0;
  return std::min<size_t>(count, Size() - position_);
}

uint8_t* LongValueChain::WritePointer() { return pin_.pinned() ? Bytes() + position_ : nullptr; }

// Call it with no more than Reserve returned: a position past the record's end would make the free
// count in WriteTrailer wrap. The trailer is rewritten last because it is derived from the new
// position.
void LongValueChain::Advance(size_t count) {
  position_ += static_cast<uint32_t>(count);
  total_ += static_cast<uint32_t>(count);
  SetLongRef(reference_, LongRefFirst(reference_),
             static_cast<uint32_t>(LongRefLength(reference_) + count));
  WriteTrailer();
}

size_t LongValueChain::Write(const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t n = Reserve(std::min<size_t>(count - done, kWritePiece), false);
    if (n == 0) break;
    std::memcpy(WritePointer(), bytes + done, n);
    Advance(n);
    done += n;
  }
  return done;
}

bool LongValueChain::Finish() {
  if (write_ && record_ != 0 && PinCurrent(true) && position_ < Size()) {
    // Link 0 declares the whole record in use, so it is written only once the record ends exactly
    // at the position: 271 bytes with position 116 shrink to 116.
    if (storage_.ResizeRecord(pin_, position_) && Size() == position_) SetLink(0);
  }
  ClosePage();
  return true;
}

bool LongValueChain::OpenAppend() {
  ClosePage();
  write_ = true;
  record_ = 0;
  total_ = 0;
  if (LongRefFirst(reference_) == 0) return true;
  // A chain has no more records than bytes, plus its first.
  const uint32_t limit = LongRefLength(reference_) + 2;
  for (uint32_t records = 0; records < limit; ++records) {
    const uint32_t previous = record_;
    // The link must be read before ClosePage, as it lies in the pinned record.
    record_ = previous == 0 ? LongRefFirst(reference_) : Link();
    ClosePage();
    if (storage_.GetRecord(record_, false, pin_) == nullptr) return false;
    uint32_t used = 0;
    if (!Used(used)) return Damaged();
    // The count byte is in use but is not part of the value.
    total_ += used - (IsFirst() ? 1u : 0u);
    const uint32_t link = Link();
    if (link == 0 || link == kTrailerLink) {
      if (!storage_.PinRecordForWrite(pin_)) return false;
      position_ = used + static_cast<uint32_t>(kChainLinkSize);
      return true;
    }
  }
  return Damaged();
}

void LongValueChain::SavePosition(LongValuePosition& position) const {
  position = LongValuePosition{total_, record_, static_cast<uint16_t>(position_)};
}

// The position must have been saved on this same chain, as only its offset is checked against the
// record. An offset exactly at the end of the data is accepted, and the next read then moves on.
bool LongValueChain::OpenAtPosition(const LongValuePosition& position) {
  ClosePage();
  write_ = false;
  total_ = position.total;
  record_ = position.record;
  position_ = position.offset;
  steps_ = 0;
  if (record_ == 0) return true;
  if (!PinCurrent(false)) return false;
  uint32_t used = 0;
  if (!Used(used) || position_ > used + kChainLinkSize) return Damaged();
  return true;
}

bool LongValueChain::OpenAppendAtPosition(const LongValuePosition& position) {
  ClosePage();
  write_ = true;
  total_ = position.total;
  record_ = position.record;
  position_ = position.offset;
  steps_ = 0;
  if (record_ == 0) {
    SetLongRef(reference_, 0, LongRefLength(reference_));
    return true;
  }
  if (!PinCurrent(true)) return false;
  // The bound is the record's size and not its bytes in use, since writing may go on into the
  // unused tail.
  if (position_ > Size()) return Damaged();
  return true;
}

namespace {

// Changes the count in a chain's first record by delta.
bool ChangeReferenceCount(DatabaseStorage& storage, uint32_t first, int delta, uint8_t& count) {
  RecordPin pin;
  if (storage.GetRecord(first, true, pin) == nullptr) return false;
  if (pin.length <= kRefCountOffset) {
    storage.ReleaseRecord(pin);
    return Damaged();
  }
  auto* bytes = reinterpret_cast<uint8_t*>(pin.data);
  const int next = bytes[kRefCountOffset] + delta;
  // The highest count stored here is 254: a step to 255 is refused and the record stays as it was.
  if (next >= kMaxReferenceCount) {
    storage.ReleaseRecord(pin);
    SetError(SqlCode::kTooManyLongValueRefs);
    return false;
  }
  count = static_cast<uint8_t>(std::max(next, 0));
  bytes[kRefCountOffset] = count;
  storage.ReleaseRecord(pin);
  return true;
}

}  // namespace

bool LongValueChain::AddRef() {
  if (reference_ == nullptr || LongRefFirst(reference_) == 0) return true;
  ClosePage();
  uint8_t count = 0;
  return ChangeReferenceCount(storage_, LongRefFirst(reference_), 1, count);
}

bool ReleaseLongValue(DatabaseStorage& storage, uint32_t first_record) {
  if (first_record == 0) return true;
  uint8_t count = 0;
  if (!ChangeReferenceCount(storage, first_record, -1, count)) return false;
  if (count > 0) return true;
  uint32_t record = first_record;
  // Free space is a bound on a chain's length: a loop in a damaged chain ends with the pin.
  for (uint32_t steps = 0; record != 0 && record != kTrailerLink; ++steps) {
    if (steps > (1u << 24)) return Damaged();
    RecordPin pin;
    if (storage.GetRecord(record, false, pin) == nullptr) return false;
    // The link is read out before its record is freed; a record too short to hold one ends the
    // walk.
    const uint32_t link = pin.length >= kChainLinkSize ? LoadLittle<uint32_t>(pin.Bytes(), 0) : 0;
    storage.ReleaseRecord(pin);
    if (!storage.FreeRecord(record)) return false;
    record = link;
  }
  return true;
}

// The caller's reference is rewritten only after the last record is copied, so on failure it still
// names the source chain.
bool CopyLongValue(DatabaseStorage& storage, uint16_t table, uint8_t* reference) {
  const uint32_t first = LongRefFirst(reference);
  if (first == 0) return true;
  uint8_t copy_ref[8] = {};
  uint32_t source = first;
  uint32_t previous = 0;
  uint32_t copied = 0;
  std::vector<std::byte> bytes;
  for (uint32_t steps = 0; source != 0 && source != kTrailerLink; ++steps) {
    if (steps > LongRefLength(reference) + 1) return Damaged();
    RecordPin in;
    if (storage.GetRecord(source, false, in) == nullptr) return false;
    bytes.assign(in.data, in.data + in.length);
    storage.ReleaseRecord(in);
    RecordPin out;
    const uint32_t record =
        storage.AllocateRecord(LongValueObject(table), static_cast<uint32_t>(bytes.size()), out);
    if (record == 0) {
      // The records copied so far are already linked under a count of 1, so a single release frees
      // them.
      if (LongRefFirst(copy_ref) != 0) ReleaseLongValue(storage, LongRefFirst(copy_ref));
      return false;
    }
    const uint32_t link = bytes.size() >= kChainLinkSize ? LoadLittle<uint32_t>(bytes, 0) : 0;
    std::copy(bytes.begin(), bytes.end(), out.data);
    // A trailer mark stays valid because the size and the trailer byte are copied too. Other links
    // name source records, so 0 ends the copy until its next record exists.
    if (link != kTrailerLink) StoreLittle(out.Bytes(), 0, uint32_t{0});
    if (previous == 0) {
      reinterpret_cast<uint8_t*>(out.data)[kRefCountOffset] = 1;
      SetLongRef(copy_ref, record, LongRefLength(reference));
    }
    storage.ReleaseRecord(out);
    if (previous != 0) {
      RecordPin link_pin;
      if (storage.GetRecord(previous, true, link_pin) == nullptr) return false;
      StoreLittle(link_pin.Bytes(), 0, record);
      storage.ReleaseRecord(link_pin);
    }
    previous = record;
    source = link;
    ++copied;
  }
  std::memcpy(reference, copy_ref, sizeof(copy_ref));
  return copied > 0;
}

}  // namespace zm
