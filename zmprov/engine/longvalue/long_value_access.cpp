/*
 * Stores and reads long values as chains, with the value's own bytes holding the reference to its
 * chain. A first id of 0 there means that no chain exists yet. Write closes the chain but leaves
 * it open to further appends, and Finish reopens its end to complete it. The functions for whole
 * rows walk the references in a packed row, either claiming them from the pending values or
 * releasing their chains.
 */
#include "zmprov/engine/longvalue/long_value_access.h"

#include <algorithm>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/longvalue/long_value_chain.h"
#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/storage/persistent_storage.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {
namespace {

// A value's owner names its table in the low half.
constexpr uint32_t kOwnerTableMask = 0xFFFF;

// An owner of 0x00020005 gives table 5.
uint16_t TableOf(const ValueRef& value) {
  return static_cast<uint16_t>(value.Owner() & kOwnerTableMask);
}

}  // namespace

uint64_t StorageLongValueAccess::Length(const ValueRef& value) {
  const uint32_t length = LongRefLength(value.Data());
  // The length comes from the file: a value of the database space cannot be longer than that
  // space's pages, and a reader sizes its buffer by it.
  const uint32_t first = LongRefFirst(value.Data());
  if (first != 0 && (first & kRecordSpaceBit) == 0 && storage_.Started()) {
    // Multiplied in 64 bits, so a large space does not wrap. With 100 pages of 4096 bytes the
    // limit is 409600: a length of 409600 passes, and 409601 raises the failure and reads as 0.
    const uint64_t capacity =
        uint64_t{storage_.Storage().Map().PhysicalPages()} * storage_.PageSize();
    if (length > capacity) {
      RaiseStorageFailure(kDamagedStructureReason);
      return 0;
    }
  }
  return length;
}

bool StorageLongValueAccess::Write(ValueRef& value, std::span<const uint8_t> bytes, bool append) {
  LongValueChain chain(storage_, pending_);
  // An append to a value without a chain has no end to open, so it starts a new chain as a plain
  // write does.
  if (!append || LongRefFirst(value.Data()) == 0) {
    chain.Create(value.Id(), value.Data(), TableOf(value));
  } else {
    chain.Open(value.Data(), TableOf(value));
    if (!chain.OpenAppend()) return false;
  }
  const size_t written = chain.Write(bytes.data(), bytes.size());
  chain.Close();
  if (written == bytes.size()) return true;
  // An error already raised during the write is kept; the general one is raised only when none is
  // pending.
  if (!ErrorPending()) RaiseStorageFailure(kDamagedStructureReason);
  return false;
}

size_t StorageLongValueAccess::Read(const ValueRef& value, uint64_t offset,
                                    std::span<uint8_t> out) {
  if (offset >= LongRefLength(value.Data())) return 0;
  LongValueChain chain(storage_);
  chain.OpenOn(value.Data());
  // Reading into null skips the bytes before the offset. A chain that ends early skips fewer, and
  // nothing is returned.
  if (chain.Read(nullptr, offset) != offset) return 0;
  return chain.Read(out.data(), out.size());
}

bool StorageLongValueAccess::Truncate(ValueRef& value, uint64_t offset) {
  if (offset >= LongRefLength(value.Data())) return true;
  // The kept part is copied to a new chain under this local reference, and the value takes it over
  // only when all of it has arrived, so a failed copy leaves the value's reference as it was.
  // Cutting to 250 bytes with chunks of 100 copies 100, 100 and 50.
  uint8_t reference[kLongRefSize] = {};
  LongValueChain out(storage_, pending_);
  out.Create(value.Id(), reference, TableOf(value));
  LongValueChain in(storage_);
  in.OpenOn(value.Data());
  uint64_t left = offset;
  while (left > 0) {
    size_t length = 0;
    const uint8_t* chunk = in.NextChunk(0, length);
    if (chunk == nullptr) break;
    length = static_cast<size_t>(std::min<uint64_t>(length, left));
    if (out.Write(chunk, length) != length) return false;
    left -= length;
  }
  in.Close();
  out.Finish();
  if (left != 0) return false;
  std::copy(reference, reference + kLongRefSize, value.Data());
  return true;
}

bool StorageLongValueAccess::Finish(ValueRef& value) {
  if (LongRefFirst(value.Data()) == 0) return true;
  LongValueChain chain(storage_, pending_);
  chain.Open(value.Data(), TableOf(value));
  if (!chain.OpenAppend()) return false;
  return chain.Finish();
}

PendingLongValues::Deleter MakeLongValueDeleter(DatabaseStorage& storage) {
  // Holds the storage by reference, so the storage must outlive the deleter.
  return [&storage](uint16_t, uint32_t reference) { return ReleaseLongValue(storage, reference); };
}

bool AdoptRowLongValues(std::span<const uint8_t> packed_row, PendingLongValues& pending) {
  LongRefList list;
  if (!list.OpenBuffer(packed_row)) return false;
  while (const uint8_t* reference = list.Next()) {
    if (LongRefFirst(reference) != 0) pending.Claim(LongRefFirst(reference));
  }
  return true;
}

bool ReleaseRowLongValues(DatabaseStorage& storage, std::span<const uint8_t> packed_row) {
  LongRefList list;
  if (!list.OpenBuffer(packed_row)) return false;
  bool ok = true;
  while (const uint8_t* reference = list.Next()) {
    // The release stands left of the && so that it still runs after an earlier one failed: if the
    // second of three fails, the third is released and the result is false.
    ok = ReleaseLongValue(storage, LongRefFirst(reference)) && ok;
  }
  return ok;
}

}  // namespace zm
