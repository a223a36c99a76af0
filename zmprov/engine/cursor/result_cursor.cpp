/*
 * Keeps the result cursors of a database in an extension hung on that database, found through
 * CursorsOf. Create numbers a record and puts it at the head of the owning list; Detach takes it
 * out again, and Unlink and Destroy build on that. After each of these list changes the plain
 * pointers in open_result_cursors are rebuilt to match. Fetch drives the plan and turns its
 * outcome into row flags and errors, while AddMoves and CombineMoves keep count of moves not yet
 * carried out.
 */
#include "zmprov/engine/cursor/result_cursor.h"

#include <algorithm>
#include <typeinfo>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/cursor/table_cursor.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/registry/statement_registry.h"

namespace zm {
namespace {

class CursorExtension;

// The last database CursorsOf answered for and its extension. Every open, move and close of a
// cursor asks, so the walk of the database's extensions is made once per database; the
// extension forgets itself here when it is destroyed, so the pair never outlives it.
struct CursorsMemo {
  const DatabaseObject* database = nullptr;
  CursorExtension* extension = nullptr;
};
CursorsMemo cursors_memo;

// Carries the cursor state in the database's extension list, so the state lives as long as the
// list holds this object.
class CursorExtension final : public DatabaseExtension {
 public:
  CursorExtension() = default;
  CursorExtension(const CursorExtension&) = delete;
  CursorExtension& operator=(const CursorExtension&) = delete;
  ~CursorExtension() override {
    if (cursors_memo.extension == this) cursors_memo = CursorsMemo{};
  }

  void DatabaseStopping(DatabaseObject& database) override {
    // Close every table cursor first: a result cursor's destruction must not find them.
    for (TableCursor* cursor : std::vector<TableCursor*>(cursors.table_cursors)) cursor->Close();
    // Clearing the list destroys the records it owns. The database's own list holds plain pointers
    // to the same records, so it has to be emptied along with it.
    cursors.result_cursors.clear();
    database.open_result_cursors.clear();
  }

  DatabaseCursors cursors;
};

// The byte lengths must agree before the collation is asked, so two spellings of different length
// do not match even if the collation would treat them alike.
bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

// Rebuilds the database's plain pointer list from the owning one, in the same newest-first order.
// It has to follow every insertion or removal, or the database keeps a pointer to a freed record.
void SyncOpenList(DatabaseObject& database, DatabaseCursors& cursors) {
  database.open_result_cursors.clear();
  for (const auto& cursor : cursors.result_cursors) {
    database.open_result_cursors.push_back(cursor.get());
  }
}

}  // namespace

// Creates the extension on first use. The returned reference stays good when further extensions
// are added, because the extension is a heap object of its own and only its pointer sits in the
// list.
DatabaseCursors& CursorsOf(DatabaseObject& database) {
  if (cursors_memo.database == &database) return cursors_memo.extension->cursors;
  CursorExtension* found = nullptr;
  // The class is final, so comparing the dynamic type finds it without the hierarchy walk of a
  // dynamic_cast.
  for (const auto& extension : database.extensions) {
    DatabaseExtension* held = extension.get();
    if (held != nullptr && typeid(*held) == typeid(CursorExtension)) {
      found = static_cast<CursorExtension*>(held);
      break;
    }
  }
  if (found == nullptr) {
    auto extension = std::make_unique<CursorExtension>();
    found = extension.get();
    database.extensions.push_back(std::move(extension));
  }
  cursors_memo = {&database, found};
  return found->cursors;
}

uint16_t NextCursorId(DatabaseObject& database, uint8_t slot) {
  DatabaseCursors& cursors = CursorsOf(database);
  size_t own = 0;
  for (const auto& cursor : cursors.result_cursors) {
    if (cursor->Slot() == slot) ++own;
  }
  // The count is taken before the new cursor joins the list, so a connection's 65th cursor still
  // gets an id and the 66th is refused.
  if (own >= kMaxCursorsPerConnection) {
    SetError(SqlCode::kTooManyCursors);
    return kNoCursorId;
  }
  // Every id of the database's cursors is skipped, whichever connection holds it: two cursors
  // sharing an id would free each other's pending long values.
  const auto in_use = [&](uint16_t id) {
    return std::any_of(cursors.result_cursors.begin(), cursors.result_cursors.end(),
                       [id](const auto& cursor) { return cursor->Id() == id; });
  };
  uint16_t candidate = cursors.cursor_counter;
  // Runs 61439 times at most, which tries every id from 0 to 61438 once. The search starts after
  // the last id given: with the counter at 0 the first candidate is 1, and with it at 61438 the
  // next is 0.
  for (uint32_t tried = 0; tried <= kLastCursorId; ++tried) {
    candidate = candidate >= kLastCursorId ? 0 : static_cast<uint16_t>(candidate + 1);
    if (!in_use(candidate)) {
      cursors.cursor_counter = candidate;
      return candidate;
    }
  }
  SetError(SqlCode::kTooManyCursors);
  return kNoCursorId;
}

// Takes the lowest clear bit in the slot's 64-bit map. With bits 0 and 1 of slot 2 taken, n is 2
// and the id is (2 + 960) x 64 + 2 = 61570. The smallest such id is 61440, above the last result
// cursor id, so the two ranges do not meet.
uint16_t AllocateCursorId(DatabaseObject& database, uint8_t slot) {
  DatabaseCursors& cursors = CursorsOf(database);
  if (slot >= cursors.value_holders.size()) cursors.value_holders.resize(slot + 1u, 0);
  uint64_t& map = cursors.value_holders[slot];
  for (uint32_t n = 0; n < kValueHoldersPerSlot; ++n) {
    if ((map & (uint64_t{1} << n)) == 0) {
      map |= uint64_t{1} << n;
      return static_cast<uint16_t>((slot + kValueHolderBase) * kValueHoldersPerSlot + n);
    }
  }
  SetError(SqlCode::kTooManyCursors);
  return kNoCursorId;
}

// Undoes AllocateCursorId: 61570 / 64 is 962, hence map 2, and the remainder 2 is the bit to
// clear. Ids below 61440 belong to result cursors and are ignored, as are slots without a map.
void ReleaseCursorId(DatabaseObject& database, uint16_t id) {
  const uint32_t slot = id / kValueHoldersPerSlot;
  if (slot < kValueHolderBase) return;
  DatabaseCursors& cursors = CursorsOf(database);
  const uint32_t index = slot - kValueHolderBase;
  if (index >= cursors.value_holders.size()) return;
  cursors.value_holders[index] &= ~(uint64_t{1} << (id % kValueHoldersPerSlot));
  if (database.Started()) database.PendingValues().FreeForCursor(id);
}

ResultCursor::ResultCursor() = default;
ResultCursor::~ResultCursor() = default;

// Owns the record from the call on, so each null return also frees it. A failure to get an id
// leaves its error set by NextCursorId.
ResultCursor* ResultCursor::Create(std::unique_ptr<ResultCursor> cursor, uint8_t slot) {
  DatabaseObject* database = CurrentDatabase();
  if (database == nullptr || cursor == nullptr) return nullptr;
  const uint16_t id = NextCursorId(*database, slot);
  if (id == kNoCursorId) return nullptr;
  // A record that came back through Detach still carries its old id, moves and flags, so these are
  // set anew. Its name, plan and statement are left as they are.
  cursor->id_ = id;
  cursor->slot_ = slot;
  cursor->pending_moves_ = 0;
  cursor->last_direction_ = CursorDirection::kForward;
  // A new cursor stands before its first row: a positioned operation then finds none.
  cursor->flags_ = kCursorNoCurrentRow;
  cursor->database_ = database;
  DatabaseCursors& cursors = CursorsOf(*database);
  cursors.result_cursors.insert(cursors.result_cursors.begin(), std::move(cursor));
  SyncOpenList(*database, cursors);
  return cursors.result_cursors.front().get();
}

ResultCursor* AllocateResultCursor(std::unique_ptr<ResultCursor> cursor) {
  DatabaseObject* database = CurrentDatabase();
  const uint8_t number = engine_context.connection_number;
  if (database == nullptr || number >= kConnectionSlotCount) return nullptr;
  return ResultCursor::Create(std::move(cursor), number);
}

// Destroys this object when the list held it, so neither the caller nor a deriving class may touch
// the record afterwards.
void ResultCursor::Unlink(bool raise_not_found) {
  if (raise_not_found) SetError(SqlCode::kRowNotFound);
  // The record goes when the detached pointer does.
  Detach();
}

std::unique_ptr<ResultCursor> ResultCursor::Detach() {
  DatabaseObject* database = database_;
  if (database == nullptr) return nullptr;
  // The pending values are found by the cursor's id, so they go before the record leaves the list
  // and the id becomes free for another cursor.
  if (database->Started()) database->PendingValues().FreeForCursor(id_);
  DatabaseCursors& cursors = CursorsOf(*database);
  auto at = std::find_if(cursors.result_cursors.begin(), cursors.result_cursors.end(),
                         [this](const auto& held) { return held.get() == this; });
  if (at == cursors.result_cursors.end()) return nullptr;
  // Ownership moves out before the erase; erasing the entry first would destroy the object this
  // method is running on.
  std::unique_ptr<ResultCursor> self = std::move(*at);
  cursors.result_cursors.erase(at);
  SyncOpenList(*database, cursors);
  // Without a database a second Detach returns null at once, until Create links the record again.
  database_ = nullptr;
  return self;
}

void ResultCursor::Destroy() {
  if (statement != nullptr) {
    // The statement owns the cursor's fate: destroying it closes and frees this record.
    StatementRegistry& registry = EngineStatementRegistry();
    // A statement the registry does not know falls through to the direct path below, so the cursor
    // is still closed and unlinked.
    if (PreparedStatementEntry* entry = registry.FindStatementEntry(statement)) {
      registry.UnlinkPreparedStatement(entry);
      return;
    }
  }
  if (plan != nullptr) {
    plan->Close();
  } else {
    // Walks a copy, so a Close that alters table_cursors cannot upset the loop.
    for (TableCursor* cursor : std::vector<TableCursor*>(table_cursors)) cursor->Close();
    table_cursors.clear();
  }
  Unlink(false);
}

void ResultCursor::EndExecute() {
  SetNoCurrentRow();
  // With an error pending the record is gone when this returns, so a caller must check for the
  // error before using the cursor again.
  if (ErrorPending()) Unlink(false);
}

bool ResultCursor::Fetch(CursorPlan& current_plan, FetchMode mode, int32_t count) {
  bool found = false;
  if (mode == FetchMode::kRelative && count == 0) {
    // Re-read the current row; when it changed under the cursor, step back and forth so that
    // the plan reads the row's present version.
    if ((flags_ & (kCursorPositionChanged | kCursorRereadNeeded)) != 0 &&
        !current_plan.BeforeFirst()) {
      // The result of the step back is ignored: from the first row it lands before the first, and
      // the step forward then returns to the row. Only that second move decides whether a row was
      // found.
      current_plan.Move(FetchMode::kRelative, -1);
      if (ErrorPending()) return false;
      found = current_plan.Move(FetchMode::kRelative, 1);
    } else {
      found = current_plan.Move(FetchMode::kRelative, 0);
    }
  } else {
    found = current_plan.Move(mode, count);
  }
  if (ErrorPending()) return false;
  // Cleared only after a move without error, so after a failed one the next re-read still steps
  // back and forth.
  ClearFlags(kCursorPositionChanged | kCursorRereadNeeded);
  return SetRowFound(found);
}

bool ResultCursor::CheckCurrentRow() const {
  if ((flags_ & kCursorNoCurrentRow) == 0 || (flags_ & kCursorAlwaysHasRow) != 0) return true;
  SetError(SqlCode::kNoCurrentRow);
  return false;
}

// A miss is reported as an error as well as by the result: running off either end through Fetch
// leaves kRowNotFound set.
bool ResultCursor::SetRowFound(bool found) {
  if (found) {
    ClearFlags(kCursorNoCurrentRow);
    return true;
  }
  SetNoCurrentRow();
  SetError(SqlCode::kRowNotFound);
  return false;
}

// Keeps the net distance as a size and a direction. With 5 forward pending, 3 backward leaves 2
// forward, while 7 backward leaves 2 backward. Equal and opposite moves leave 0 and the old
// direction.
void ResultCursor::AddMoves(uint32_t count, CursorDirection direction) {
  if (direction == last_direction_) {
    pending_moves_ += count;
  } else if (count <= pending_moves_) {
    pending_moves_ -= count;
  } else {
    pending_moves_ = count - pending_moves_;
    last_direction_ = direction;
  }
  ClearFlags(kCursorRowDeleted);
}

// Uses pending moves in the same direction to shorten a request. With 3 pending, a count of 5
// needs only 2 more. With 5 pending, a count of 3 goes 2 the opposite way, which is shorter than
// 3. A count of 2 would need 3 back, so it is returned whole and the pending moves are dropped. A
// changed position makes the pending count unusable and also gives the whole move.
CombinedMove ResultCursor::CombineMoves(uint32_t count, CursorDirection direction) {
  const uint32_t pending = pending_moves_;
  if (pending != 0 && direction == last_direction_ && (flags_ & kCursorPositionChanged) == 0) {
    if (count >= pending) return {count - pending, direction};
    if (count > pending - count) return {pending - count, Opposite(direction)};
  }
  ResetMoves();
  last_direction_ = direction;
  return {count, direction};
}

void ResultCursor::ResetMoves() {
  ClearFlags(kCursorPositionChanged);
  pending_moves_ = 0;
}

// Replaces the flags as a whole, so bits set or cleared since SaveMoveState are undone too.
void ResultCursor::RestoreMoveState(const MoveState& state) {
  pending_moves_ = state.pending_moves;
  last_direction_ = state.last_direction;
  flags_ = state.flags;
}

void ResultCursor::SetName(std::string_view name) {
  // Most cursors have no name, and a reused record had none either.
  if (name.empty() && name_.empty()) return;
  name_.assign(name.substr(0, kMaxCursorName));
}

bool ResultCursor::NameMatches(std::string_view name) const {
  // Cuts the searched name at 31 bytes as SetName does, so a longer name still finds its cursor.
  // The empty name matches nothing, which keeps unnamed cursors out of searches.
  return !name.empty() && NamesEqual(name_, name.substr(0, kMaxCursorName));
}

bool ResultCursor::Contains(const void* address) const {
  const auto* begin = reinterpret_cast<const std::byte*>(this);
  const auto* at = static_cast<const std::byte*>(address);
  // The end is exclusive, and a deriving record must report its full size through RecordSize for
  // its own members to count as inside.
  return at >= begin && at < begin + RecordSize();
}

ResultCursor* FindResultCursorByAddress(DatabaseObject& database, const void* address) {
  for (const auto& cursor : CursorsOf(database).result_cursors) {
    if (cursor->Contains(address)) return cursor.get();
  }
  return nullptr;
}

ResultCursor* FindResultCursorByName(DatabaseObject& database, uint8_t slot,
                                     std::string_view name) {
  // The list is newest first, so when a connection has two cursors of one name the later one is
  // found.
  for (const auto& cursor : CursorsOf(database).result_cursors) {
    if (cursor->Slot() == slot && cursor->NameMatches(name)) return cursor.get();
  }
  return nullptr;
}

}  // namespace zm
