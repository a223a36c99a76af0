#pragma once

#include <cstdint>
#include <string>

#include "zmprov/api/objects/connection/child_list.h"

// The base of every database-schema handle the library hands out (opaque in the public header).
struct ZMDatabaseSchema {
  virtual ~ZMDatabaseSchema() = default;
};

namespace zm::api {

class ZMConnectionImpl;
class ZMTableSchemaImpl;

// What a database holds: its user tables in creation order and its publications (the default
// publication is never counted or listed). A child of the connection. Positions are 1-based;
// the iterators advance by one on success, and a position with nothing at it (0, or past the
// last) answers null with 100. Text answers stay valid until the next text answer.
class ZMDatabaseSchemaImpl final : public ZMDatabaseSchema, public ZMCPPChildObject {
 public:
  // Links the new object to the connection.
  explicit ZMDatabaseSchemaImpl(ZMConnectionImpl& connection);
  // A new schema object, or null with -78 when there is no memory for it.
  static ZMDatabaseSchemaImpl* Open(ZMConnectionImpl& connection);
  void Close() override;
  ZMConnectionImpl& GetConnection() { return connection_; }

  uint16_t GetTableCount();
  ZMTableSchemaImpl* GetNextTable(uint32_t& iterator);
  // Null with -735 for a null name, -141 with the name for an unknown table.
  ZMTableSchemaImpl* GetTableSchema(const char16_t* name);
  // The count's low 8 bits, as the interface has always answered it.
  uint8_t GetPublicationCount();
  const char16_t* GetNextPublicationName(uint32_t& iterator);

 private:
  ZMConnectionImpl& connection_;
  std::u16string text_;
};

}  // namespace zm::api
