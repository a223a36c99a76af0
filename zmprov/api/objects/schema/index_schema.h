#pragma once

#include <cstdint>
#include <string>

#include "zmprov/api/objects/connection/child_list.h"

// The base of every index-schema handle the library hands out (opaque in the public header).
struct ZMIndexSchema {
  virtual ~ZMIndexSchema() = default;
};

namespace zm::api {

class ZMConnectionImpl;

// Flags of an index as GetIndexFlags answers them.
enum IndexSchemaFlag : uint8_t {
  kIndexIsPrimaryKey = 1,
  kIndexIsUniqueKey = 2,
  kIndexIsUniqueIndex = 4,
  kIndexIsForeignKey = 16,
  kIndexIsNullableForeignKey = 32,
  kIndexIsCheckedOnCommit = 64,
};
// What the primary key answers: primary, unique key and unique index at once.
inline constexpr uint8_t kPrimaryKeyFlags =
    kIndexIsPrimaryKey | kIndexIsUniqueKey | kIndexIsUniqueIndex;
// A foreign key also answers as a unique key, as callers have always seen it.
inline constexpr uint8_t kForeignKeyFlags = kIndexIsForeignKey | kIndexIsUniqueKey;

// One index of one table, found again by its table's and its own name at every call, so that it
// answers the catalog as it stands. A child of the connection. Text answers stay valid until the
// next text answer of this object. Column positions are 1-based in key order.
class ZMIndexSchemaImpl final : public ZMIndexSchema, public ZMCPPChildObject {
 public:
  // Links the new object to the connection; the names are in the database character set.
  ZMIndexSchemaImpl(ZMConnectionImpl& connection, std::string table, std::string index);
  void Close() override;
  ZMConnectionImpl& GetConnection() { return connection_; }

  const char16_t* GetName();
  const char16_t* GetTableName();
  uint16_t GetColumnCount();
  const char16_t* GetColumnName(uint32_t position);
  // The position of the named key column, 0 with -143 when it is none.
  uint16_t GetColumnID(const char16_t* name);
  bool IsColumnDescending(uint32_t position);
  uint8_t GetIndexFlags();
  // Foreign keys only (-145 with the index name for others).
  const char16_t* GetReferencedIndexName();
  const char16_t* GetReferencedTableName();

 private:
  ZMConnectionImpl& connection_;
  std::string table_;
  std::string index_;
  std::u16string text_;
};

}  // namespace zm::api
