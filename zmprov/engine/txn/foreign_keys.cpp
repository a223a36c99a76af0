/*
 * Checks foreign keys from both ends: a row that refers has to find a standing parent, and a
 * replaced or deleted row is searched for children that still refer to it. Both directions copy
 * the key columns into a buffer laid out for the other table and walk that table's index through
 * one helper, which judges rows by their state words. A false result may also mean that an error
 * is pending, so callers have to test for that.
 */
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/engine/value/index_key.h"

namespace zm {
namespace {

// Whether a row version counts as standing: committed (nobody holds it, or another connection
// holds it only as the old image of its change) or the current connection's own current version.
bool CommittedOrOwn(uint16_t word) {
  const uint8_t slot = SlotOfWord(word);
  const uint16_t state = StateOfWord(word);
  if (ChangeField(state) != kChangeCurrent) return false;
  return slot == kNoSlot || slot == engine_context.connection_number;
}

// Walks the entries of `index` whose first key columns equal those of `key` (a buffer of the
// index's table); visit gets each row id and word and returns true to stop. True when stopped.
template <typename Visit>
bool ForEachEqualKey(TableDefinition& table, IndexDefinition& index, RowBuffer& key, Visit visit) {
  if (index.tree == nullptr) return false;
  IndexTree& tree = *index.tree;
  const size_t columns = index.key_columns.size();
  SearchKey search;
  tree.MakeSearchKey(key, columns, 0, search);
  IndexCursor cursor(tree);
  cursor.SeekKey(search, false);
  // The step gets the buffer that the search key was made from, so callers must not count on `key`
  // afterwards. A row id of 0 ends the walk.
  while (const uint32_t row =
             cursor.StepAndRead(IndexCursor::Direction::kForward, columns, key, true)) {
    bool exists = false;
    const uint16_t word = table.RowWord(row, exists);
    if (exists && visit(row, word)) return true;
    if (ErrorPending()) return false;
  }
  return false;
}

}  // namespace

bool CheckForeignKeys(DatabaseObject& database, TableDefinition& table, const RowBuffer& row,
                      uint8_t flags, bool raise) {
  for (IndexDefinition& foreign : table.indexes) {
    if (!foreign.IsForeignKey()) continue;
    // Left to the commit's check pass, which runs without this flag.
    if ((flags & kSkipCheckedAtCommit) && !foreign.CheckedAtOnce()) continue;
    TableDefinition* parent = database.Table(foreign.referenced_table);
    if (parent == nullptr || foreign.referenced_index >= parent->indexes.size()) continue;
    IndexDefinition& target = parent->indexes[foreign.referenced_index];
    RowBuffer key(parent->layout);
    key.SetAllNull(true);
    bool passes = false;
    // On a nonzero result no parent is searched for: the key passes only when it is flagged
    // nullable.
    if (CopyKeyColumns(key, target.key_columns, row, foreign.key_columns) != 0) {
      passes = (foreign.flags & kIndexNullableForeignKey) != 0;
    } else {
      passes = ForEachEqualKey(*parent, target, key,
                               [](uint32_t, uint16_t word) { return CommittedOrOwn(word); });
      if (ErrorPending()) return false;
      // Statement end and commit set kNoSelfReference: the row has its index entries by then, so
      // the walk above can find it as its own parent.
      if (!passes && !(flags & kNoSelfReference) && parent == &table) {
        // A row may refer to itself: its own key columns of the referenced index.
        RowBuffer own(parent->layout);
        own.SetAllNull(true);
        CopyKeyColumns(own, target.key_columns, row, foreign.key_columns);
        IndexLayout layout;
        layout.key_columns = target.key_columns;
        // A row that refers to 7 passes if its own referenced column is 7 and fails if that is 8.
        passes = CompareKeys(own, row, layout, target.key_columns.size()) == 0;
      }
    }
    if (!passes) {
      if (raise)
        SetErrorStr2(SqlCode::kForeignKeyViolation, foreign.name.c_str(), table.name.c_str());
      return false;
    }
  }
  return true;
}

// With kMarkReferencingRows the result is false even after children were marked, and `out` stays
// untouched.
bool FindReferencingRows(DatabaseObject& database, TableDefinition& table, const RowBuffer& row,
                         uint8_t flags, ReferencingRow* out) {
  for (const ForeignKeyRef& ref : table.referencing_keys) {
    TableDefinition* child = database.Table(ref.table_id);
    if (child == nullptr || ref.index >= child->indexes.size()) continue;
    IndexDefinition& foreign = child->indexes[ref.index];
    if ((flags & kSkipCheckedAtCommit) && !foreign.CheckedAtOnce()) continue;
    if (foreign.referenced_index >= table.indexes.size()) continue;
    IndexDefinition& target = table.indexes[foreign.referenced_index];
    if (flags & kIgnoreKeptKeys) {
      // The row was replaced by a version that keeps the key: nothing lost its parent.
      RowBuffer same(table.layout);
      same.CopyFrom(row.Image());
      // Relies on the old image being marked already: unmarked, it would match its own key and
      // hide the lost parent. After an update from key 5 to 6 no standing 5 is found and the
      // children are searched; an update that keeps 5 finds the new version.
      if (ForEachEqualKey(table, target, same,
                          [](uint32_t, uint16_t word) { return CommittedOrOwn(word); })) {
        continue;
      }
      if (ErrorPending()) return false;
    }
    RowBuffer key(child->layout);
    key.SetAllNull(true);
    if (CopyKeyColumns(key, foreign.key_columns, row, target.key_columns) != 0) continue;
    // Only current versions refer: an old image (replaced or deleted) refers to nothing.
    uint32_t child_row = 0;
    uint16_t child_word = 0;
    const auto refers = [&](uint32_t candidate, uint16_t word) {
      // The slot is not looked at, unlike in the parent search: a child that another connection
      // has not committed yet counts too.
      if (ChangeField(StateOfWord(word)) != kChangeCurrent) return false;
      child_row = candidate;
      child_word = word;
      return true;
    };
    if (flags & kMarkReferencingRows) {
      // A marked child no longer satisfies `refers`, so each new search passes over it; without
      // the state change the loop would meet the same row again.
      while (ForEachEqualKey(*child, foreign, key, refers)) {
        const uint16_t state = WithChangeField(StateOfWord(child_word), kChangeReplaced);
        ConnectionSlot* slot = database.CurrentConnectionSlot();
        const uint8_t mode = slot != nullptr ? slot->commit_mode : 0;
        // The bit covers just the state change and its log entry. The whole saved mode is put
        // back, so a bit that was already set stays set.
        if (slot != nullptr) slot->commit_mode |= kCommitChangingReferences;
        child->SetRowState(child_row, kInternalSlot, state);
        LogRowChange(database, *child, child_row, ChangeKind::kDelete);
        if (slot != nullptr) slot->commit_mode = mode;
        SetErrorStr(SqlCode::kRowChangedByDownload, table.name.c_str());
        key.SetAllNull(true);
        CopyKeyColumns(key, foreign.key_columns, row, target.key_columns);
        if (ErrorPending()) return false;
      }
      continue;
    }
    if (ForEachEqualKey(*child, foreign, key, refers)) {
      if (out != nullptr) *out = ReferencingRow{ref.table_id, ref.index, child_row};
      return true;
    }
    if (ErrorPending()) return false;
  }
  return false;
}

void RaiseReferencingRowsExist(DatabaseObject& database, const TableDefinition& table,
                               const ReferencingRow& found) {
  // A child table or key that cannot be found gives an empty name, and the error is still raised.
  TableDefinition* child = database.Table(found.table);
  const char* child_name = child != nullptr ? child->name.c_str() : "";
  const char* key_name = child != nullptr && found.foreign_key < child->indexes.size()
                             ? child->indexes[found.foreign_key].name.c_str()
                             : "";
  SetErrorWithParams(SqlCode::kReferencingRowsExist, "sss",
                     {table.name.c_str(), key_name, child_name});
}

}  // namespace zm
