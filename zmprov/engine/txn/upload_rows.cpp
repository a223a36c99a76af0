/*
 * Classifies changed rows for upload and counts them over the tables whose publication mask meets
 * the requested one. A table whose articles send it whole adds the count kept in its header, while
 * a table with row conditions has its directory walked, each entry classified and each candidate
 * row fetched and tested by a filter. Filters come from one process-wide factory, which has to be
 * registered before conditioned publications are counted. Failures travel through the pending
 * error state, so a returned count means something only when no error is pending.
 */
#include <algorithm>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"

namespace zm {
namespace {

// Upload operations a classified row is sent with.
constexpr uint8_t kNoUpload = 0;
constexpr uint8_t kUploadInsertOrUpdate = 1;
constexpr uint8_t kUploadDelete = 2;
constexpr uint8_t kUploadDeleteNotSynchronized = 6;

PublicationRowFilterFactory row_filter_factory = nullptr;

bool TableTakesPart(const TableDefinition& table, uint64_t mask) {
  return table.Synchronizes() && (table.publication_mask & mask) != 0;
}

}  // namespace

// The first matching test decides, so the order matters. Once the first two tests have passed, a
// row with kUploadBelongs gives 2 when its sync field is 0 and 1 otherwise, whatever its slot.
uint8_t RowUploadAction(uint16_t state, uint8_t slot, bool all_sync) {
  const uint16_t insert = InsertField(state);
  const uint16_t change = ChangeField(state);
  const uint16_t sync = SyncField(state);
  const uint16_t upload = UploadField(state);
  if (sync == 0 && change == kChangeDeletedNoUpload) return kNoUpload;
  if (insert == kInsertSentInUpload) return kNoUpload;
  if (upload == kUploadBelongs) return sync == 0 ? kUploadDelete : kUploadInsertOrUpdate;
  if (upload != 0) return kNoUpload;
  // Rows with a slot are settled here without a further look at the change field; all_sync sends
  // them even when their sync field is 0.
  if (slot != kNoSlot) {
    if (insert == kInsertUncommitted) return kNoUpload;
    if (all_sync) return kUploadInsertOrUpdate;
    return sync == 0 ? kNoUpload : kUploadInsertOrUpdate;
  }
  if (change == kChangeCurrent) return kUploadInsertOrUpdate;
  // The sync field is nonzero here, since 0 with this change value returned at the top.
  if (change == kChangeDeletedNoUpload) return kUploadDeleteNotSynchronized;
  return kUploadDelete;
}

void SetPublicationRowFilterFactory(PublicationRowFilterFactory factory) {
  row_filter_factory = factory;
}

PublicationRowFilterFactory InstalledPublicationRowFilterFactory() { return row_filter_factory; }

// False also covers the error case, so callers have to check the pending error before relying on
// it.
bool ArticlesHaveConditions(DatabaseObject& database, const TableDefinition& table, uint64_t mask) {
  if (mask == kDefaultPublicationMask) return false;
  const uint64_t common = mask & table.publication_mask;
  bool conditions = false;
  // Bit i of the mask stands for publications[i]; the second bound keeps the shift within the
  // mask.
  for (size_t i = 0; i < database.publications.size() && i < kPublicationMaskBits; ++i) {
    if ((common & (uint64_t{1} << i)) == 0) continue;
    for (const Article& article : database.publications[i].articles) {
      if (article.table_number != table.number) continue;
      // One article without a condition sends the whole table.
      if (!article.has_condition) return false;
      conditions = true;
    }
  }
  if (conditions && row_filter_factory == nullptr) {
    SetError(SqlCode::kNoConditionEvaluator);
    return false;
  }
  return conditions;
}

uint32_t CountUploadRowsOfTable(DatabaseObject&, TableDefinition& table) {
  return table.header.upload_count;
}

uint32_t CountUploadRows(DatabaseObject& database, const char* publications, uint32_t threshold) {
  const uint64_t mask = database.ParsePublicationList(publications, true);
  if (ErrorPending()) return 0;
  uint64_t total = 0;
  // A threshold of 0 means no limit.
  const auto reached = [&] { return threshold != 0 && total >= threshold; };
  for (auto& owned : database.tables) {
    TableDefinition& table = *owned;
    if (!TableTakesPart(table, mask)) continue;
    if (!ArticlesHaveConditions(database, table, mask)) {
      total += table.header.upload_count;
    } else {
      // The factory cannot be null here, because ArticlesHaveConditions returns true only when one
      // is registered.
      std::unique_ptr<PublicationRowFilter> filter = row_filter_factory(database, table, mask);
      if (filter == nullptr) continue;
      RowBuffer row(table.layout);
      RowDirectory directory = table.Directory();
      std::vector<RowEntry> changed;
      // Entries are copied out first, so fetching and filtering start after the directory walk has
      // ended.
      ForEachDirectoryEntry(directory, true, [&](const RowEntry& entry) {
        changed.push_back(entry);
        return true;
      });
      for (const RowEntry& entry : changed) {
        if (RowUploadAction(StateOfWord(entry.word), SlotOfWord(entry.word),
                            (table.flags & kTableAllSync) != 0) == kNoUpload) {
          continue;
        }
        if (!table.FetchRow(entry.row, row, table.layout.columns.size())) break;
        if (filter->RowSatisfies(row)) ++total;
        if (reached() || ErrorPending()) break;
      }
    }
    if (reached() || ErrorPending()) break;
  }
  // Header counts are added whole and can overshoot: 80 and 70 with a threshold of 100 make 150,
  // returned as 100.
  if (threshold != 0) total = std::min<uint64_t>(total, threshold);
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t CountUploadRowsOfText(DatabaseObject& database, std::string_view text,
                               uint32_t threshold) {
  // A string_view need not end in a zero byte, which the list parser's C string needs.
  const std::string terminated(text);
  return CountUploadRows(database, terminated.c_str(), threshold);
}

}  // namespace zm
