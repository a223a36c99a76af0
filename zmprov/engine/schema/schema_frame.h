#pragma once

#include <cstdint>

#include "zmprov/engine/database/database_object.h"

namespace zm {

// The frame of one catalog change: pending row changes committed first, the change checked
// (-952 while a synchronization is pending, -214 while cursors or statements are open or when
// directory ids would move under another connection's change log, -121 for a system table)
// and made with the row cache kept off the table, then committed, or rolled back on error.
class SchemaFrame {
 public:
  SchemaFrame(DatabaseObject& db, uint16_t table, bool ids_move);
  ~SchemaFrame();
  SchemaFrame(const SchemaFrame&) = delete;
  SchemaFrame& operator=(const SchemaFrame&) = delete;

  bool Open() const { return open_; }
  // Ends the statement, re-derives the tables, and commits or rolls back.
  bool Finish();

 private:
  bool Allowed(bool ids_move);

  DatabaseObject& db_;
  uint16_t table_;
  bool bypassing_ = false;
  bool open_ = false;
};

}  // namespace zm
