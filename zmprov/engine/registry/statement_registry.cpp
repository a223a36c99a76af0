#include "zmprov/engine/registry/statement_registry.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr int32_t kHandleCount = std::numeric_limits<int16_t>::max();

std::string_view CutName(std::string_view name) { return name.substr(0, kMaxStatementName); }

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

}  // namespace

StatementRegistry& EngineStatementRegistry() {
  static StatementRegistry registry;
  return registry;
}

bool StatementRegistry::HandleInUse(int16_t handle) const {
  if (handle > 0) return carriers_[static_cast<size_t>(handle)] != 0;
  return FindPreparedStatement(handle) != nullptr || FindOpenTable(handle) != nullptr;
}

void StatementRegistry::CountCarrier(int16_t handle, int delta) {
  if (handle <= 0) return;
  uint16_t& count = carriers_[static_cast<size_t>(handle)];
  count = static_cast<uint16_t>(count + delta);
}

int16_t StatementRegistry::NewStatementHandle() {
  int32_t candidate = last_handle_;
  for (int32_t tried = 0; tried < kHandleCount; ++tried) {
    candidate = candidate >= kHandleCount ? 1 : std::max(candidate + 1, 1);
    if (!HandleInUse(static_cast<int16_t>(candidate))) {
      last_handle_ = static_cast<int16_t>(candidate);
      return last_handle_;
    }
  }
  SetError(SqlCode::kTooManyCursors);
  return 0;
}

PreparedStatementEntry& StatementRegistry::LinkPreparedStatement(
    std::unique_ptr<PreparedStatementEntry> entry) {
  CountCarrier(entry->handle, 1);
  statements_.insert(statements_.begin(), std::move(entry));
  return *statements_.front();
}

std::unique_ptr<PreparedStatementEntry> StatementRegistry::UnlinkPreparedStatement(
    const PreparedStatementEntry* entry) {
  auto at = std::find_if(statements_.begin(), statements_.end(),
                         [&](const auto& held) { return held.get() == entry; });
  if (at == statements_.end()) return nullptr;
  ForgetRecent(entry);
  CountCarrier(entry->handle, -1);
  std::unique_ptr<PreparedStatementEntry> out = std::move(*at);
  statements_.erase(at);
  return out;
}

PreparedStatementEntry* StatementRegistry::FindPreparedStatement(int16_t handle) const {
  PreparedStatementEntry*& recent = recent_[static_cast<uint16_t>(handle) % kRecentSlots];
  if (recent != nullptr && recent->handle == handle) return recent;
  for (const auto& entry : statements_) {
    if (entry->handle == handle) {
      recent = entry.get();
      return recent;
    }
  }
  return nullptr;
}

void StatementRegistry::ForgetRecent(const PreparedStatementEntry* entry) {
  for (PreparedStatementEntry*& recent : recent_) {
    if (recent == entry) recent = nullptr;
  }
}

PreparedStatementEntry* StatementRegistry::FindStatementEntry(
    const EngineStatement* statement) const {
  for (const auto& entry : statements_) {
    if (entry->statement.get() == statement) return entry.get();
  }
  return nullptr;
}

PreparedStatementEntry* StatementRegistry::FindPreparedStatementByName(
    uint8_t connection, std::string_view name) const {
  const size_t terminated = name.find('\0');
  if (terminated != std::string_view::npos) name = name.substr(0, terminated);
  if (name.empty()) return nullptr;
  const std::string_view wanted = CutName(name);
  for (const auto& entry : statements_) {
    if (entry->connection == connection && NamesEqual(entry->name, wanted)) return entry.get();
  }
  return nullptr;
}

void StatementRegistry::SetPreparedStatementName(PreparedStatementEntry& entry,
                                                 std::string_view name) {
  const size_t terminated = name.find('\0');
  if (terminated != std::string_view::npos) name = name.substr(0, terminated);
  entry.name.assign(CutName(name));
}

void StatementRegistry::FreeConnectionStatements(uint8_t connection, bool keep_open_cursors) {
  // Unlink first, destroy after: a statement's destructor may look at the registry.
  std::vector<std::unique_ptr<PreparedStatementEntry>> doomed;
  for (auto at = statements_.begin(); at != statements_.end();) {
    PreparedStatementEntry& entry = **at;
    const bool keep =
        keep_open_cursors && entry.statement != nullptr && entry.statement->HasOpenCursor();
    if (entry.connection == connection && !keep) {
      ForgetRecent(&entry);
      CountCarrier(entry.handle, -1);
      doomed.push_back(std::move(*at));
      at = statements_.erase(at);
    } else {
      ++at;
    }
  }
  doomed.clear();
}

void StatementRegistry::LinkOpenTable(OpenTableRecord& record) {
  CountCarrier(record.handle, 1);
  open_tables_.insert(open_tables_.begin(), &record);
}

void StatementRegistry::UnlinkOpenTable(const OpenTableRecord& record) {
  const auto kept = std::remove(open_tables_.begin(), open_tables_.end(), &record);
  const auto removed = static_cast<int>(std::distance(kept, open_tables_.end()));
  CountCarrier(record.handle, -removed);
  open_tables_.erase(kept, open_tables_.end());
}

OpenTableRecord* StatementRegistry::FindOpenTable(int16_t handle) const {
  for (OpenTableRecord* record : open_tables_) {
    if (record->handle == handle) return record;
  }
  return nullptr;
}

void StatementRegistry::StatementLocateUpdateColumn(UpdateColumnLocator& locator,
                                                    const EngineStatement& statement, uint32_t n) {
  locator = UpdateColumnLocator{};
  if (n == 0) return;
  statement.LocateResultColumn(n, locator);
}

void StatementRegistry::Clear() {
  std::vector<std::unique_ptr<PreparedStatementEntry>> doomed = std::move(statements_);
  statements_.clear();
  recent_.fill(nullptr);
  open_tables_.clear();
  std::fill(carriers_.begin(), carriers_.end(), uint16_t{0});
  last_handle_ = 0;
}

}  // namespace zm
