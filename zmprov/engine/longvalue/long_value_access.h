#pragma once

#include <cstdint>
#include <span>

#include "zmprov/engine/value/pending_long_values.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm {

class DatabaseStorage;

// The long-value layer behind long varchar and long binary values of one database, installed
// with SetLongValueAccess while the database is current. A value's owner is its table and its id
// the cursor that writes it: a chain made for it stays pending until a stored row adopts it.
// Replacing or cutting a value makes a new chain and leaves the old one to the row that owns it.
class StorageLongValueAccess : public LongValueAccess {
 public:
  StorageLongValueAccess(DatabaseStorage& storage, PendingLongValues* pending)
      : storage_(storage), pending_(pending) {}

  uint64_t Length(const ValueRef& value) override;
  bool Write(ValueRef& value, std::span<const uint8_t> bytes, bool append) override;
  size_t Read(const ValueRef& value, uint64_t offset, std::span<uint8_t> out) override;
  bool Truncate(ValueRef& value, uint64_t offset) override;
  bool Finish(ValueRef& value) override;

 private:
  DatabaseStorage& storage_;
  PendingLongValues* pending_;
};

// What PendingLongValues calls to free a value nobody adopted.
PendingLongValues::Deleter MakeLongValueDeleter(DatabaseStorage& storage);

// The long values named by a packed row's reference list: a stored row adopts them (they stop
// being pending), and a freed row releases them. False when the list is damaged.
bool AdoptRowLongValues(std::span<const uint8_t> packed_row, PendingLongValues& pending);
bool ReleaseRowLongValues(DatabaseStorage& storage, std::span<const uint8_t> packed_row);

}  // namespace zm
