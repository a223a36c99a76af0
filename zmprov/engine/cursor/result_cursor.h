#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/cursor/cursor_flags.h"

namespace zm {

class DatabaseObject;
class EngineStatement;
class TableCursor;

inline constexpr size_t kMaxCursorName = 31;
inline constexpr uint16_t kNoCursorId = 65535;
inline constexpr uint16_t kCatalogReaderCursorId = 65534;
inline constexpr uint16_t kLastCursorId = 61438;
inline constexpr size_t kMaxCursorsPerConnection = 65;
// Value-holder ids: (slot + 960) x 64 + n, n the first free bit of the slot's map.
inline constexpr uint32_t kValueHolderBase = 960;
inline constexpr uint32_t kValueHoldersPerSlot = 64;

// How a fetch moves: by a signed count from where the cursor stands, or to a position.
enum class FetchMode : uint8_t { kRelative, kAbsolute };

// The SQL layer's query plan behind a result cursor.
class CursorPlan {
 public:
  virtual ~CursorPlan() = default;
  // Moves by count rows (negative: backward) or to an absolute position; true on a row.
  virtual bool Move(FetchMode mode, int32_t count) = 0;
  virtual bool BeforeFirst() const = 0;
  virtual void Close() = 0;
};

// The pending moves, direction and flags of a result cursor, saved around a nested move.
struct MoveState {
  uint32_t pending_moves = 0;
  CursorDirection last_direction = CursorDirection::kForward;
  uint8_t flags = 0;
};

// A move to carry out after pending moves were combined with it.
struct CombinedMove {
  uint32_t count = 0;
  CursorDirection direction = CursorDirection::kForward;
};

// The record of an open cursor of a connection: its id, name, position flags and pending moves,
// the plan it reads (or the table cursors of a table opened directly) and the statement it
// belongs to. The SQL layer and the interfaces derive from it; the database's cursor list owns
// every record from Create to Destroy. Used under the engine lock.
class ResultCursor {
 public:
  ResultCursor();
  virtual ~ResultCursor();
  ResultCursor(const ResultCursor&) = delete;
  ResultCursor& operator=(const ResultCursor&) = delete;

  // Gives the record an id and puts it at the head of the current database's list, which owns
  // it then. Null with -1230 when the connection has 65 cursors (the record is freed).
  static ResultCursor* Create(std::unique_ptr<ResultCursor> cursor, uint8_t slot);
  // Closes the plan (or the owned table cursors), frees the cursor's pending long values,
  // unlinks and frees it; with a statement, the statement's destruction does all that.
  void Destroy();
  // Frees the pending long values, unlinks and frees (100 raised when asked).
  void Unlink(bool raise_not_found = false);
  // Frees the pending long values and unlinks, handing the record back to the caller instead of
  // freeing it, so that a statement that opens its cursor again can give it to Create once more.
  // Null when the list does not hold the record.
  std::unique_ptr<ResultCursor> Detach();
  void Free() { Unlink(false); }
  // No current row; while an error is pending the record is freed too.
  void EndExecute();

  bool Fetch(CursorPlan& plan, FetchMode mode, int32_t count);
  // True on a row (or with kCursorAlwaysHasRow), else -197.
  bool CheckCurrentRow() const;
  bool SetRowFound(bool found);
  void SetNoCurrentRow() { flags_ |= kCursorNoCurrentRow; }

  void AddMoves(uint32_t count, CursorDirection direction);
  CombinedMove CombineMoves(uint32_t count, CursorDirection direction);
  void ResetMoves();
  MoveState SaveMoveState() const { return {pending_moves_, last_direction_, flags_}; }
  void RestoreMoveState(const MoveState& state);

  void SetName(std::string_view name);
  bool NameMatches(std::string_view name) const;
  // Whether an address lies inside this record.
  bool Contains(const void* address) const;

  uint16_t Id() const { return id_; }
  uint8_t Slot() const { return slot_; }
  const std::string& Name() const { return name_; }
  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t bits) { flags_ = static_cast<uint8_t>(flags_ | bits); }
  void ClearFlags(uint8_t bits) { flags_ = static_cast<uint8_t>(flags_ & ~bits); }
  CursorDirection LastDirection() const { return last_direction_; }
  uint32_t PendingMoves() const { return pending_moves_; }

  // The plan it reads (null for a directly opened table) and its statement (null for none).
  CursorPlan* plan = nullptr;
  bool direct_table = false;
  EngineStatement* statement = nullptr;
  // Table cursors owned by this record (a directly opened table's), closed with it.
  std::vector<TableCursor*> table_cursors;

 protected:
  // The size the deriving record takes, for Contains.
  virtual size_t RecordSize() const { return sizeof(ResultCursor); }

 private:
  DatabaseObject* database_ = nullptr;
  std::string name_;
  uint32_t pending_moves_ = 0;
  uint16_t id_ = kNoCursorId;
  uint8_t slot_ = 0;
  uint8_t flags_ = 0;
  CursorDirection last_direction_ = CursorDirection::kForward;
};

// A record for the current connection's slot, or none when the connection cannot be used.
ResultCursor* AllocateResultCursor(std::unique_ptr<ResultCursor> cursor);
// The next free cursor id of the database: the counter restarts at 0 after 61438 and skips the
// ids every cursor of the database uses; 65535 with -1230 when the slot has 65 cursors.
uint16_t NextCursorId(DatabaseObject& database, uint8_t slot);
// Value-holder ids of the current connection; 65535 with -1230 when none is free.
uint16_t AllocateCursorId(DatabaseObject& database, uint8_t slot);
void ReleaseCursorId(DatabaseObject& database, uint16_t id);
ResultCursor* FindResultCursorByAddress(DatabaseObject& database, const void* address);
ResultCursor* FindResultCursorByName(DatabaseObject& database, uint8_t slot, std::string_view name);

// The cursor state of a started database: its result cursors (owned), its open table cursors,
// the id counter and the value-holder maps. Hung on the database as an extension.
struct DatabaseCursors {
  std::vector<std::unique_ptr<ResultCursor>> result_cursors;  // newest first
  std::vector<TableCursor*> table_cursors;
  uint16_t cursor_counter = 0;
  std::vector<uint64_t> value_holders = std::vector<uint64_t>(16, 0);
};
DatabaseCursors& CursorsOf(DatabaseObject& database);

}  // namespace zm
