#include "tests/zmprov/api/exports/memory_statement.h"

#include <algorithm>
#include <string_view>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/value_ref.h"

namespace zm_test {
namespace {

using zm::SqlType;
using zm::runtime::ColumnDescription;
using zm::runtime::ColumnKind;
using zm::runtime::ColumnNames;
using zm::runtime::CursorState;
using zm::runtime::StatementValue;

constexpr uint16_t kTextWidth = 40;
constexpr uint16_t kLongWidth = 0;
const ColumnDescription kColumns[] = {{SqlType::kInteger, 4},
                                      {SqlType::kVarchar, kTextWidth},
                                      {SqlType::kUniqueidentifier, 16},
                                      {SqlType::kLongVarchar, kLongWidth}};
const char* const kNames[] = {"a", "b", "g", "l"};
constexpr uint32_t kColumnCount = 4;

enum class Kind { kSelect, kSelectEmpty, kSelectFailing, kInsert };

class MemoryStatement final : public zm::runtime::CompiledStatement {
 public:
  explicit MemoryStatement(Kind kind) : kind_(kind) {
    ++MemoryTable::LiveStatements();
    for (uint32_t i = 0; i < kColumnCount; ++i) {
      const uint16_t size =
          kColumns[i].type == SqlType::kLongVarchar ? UINT16_MAX : kColumns[i].size;
      params_.push_back(std::make_unique<zm::DataValue>(
          kColumns[i].type == SqlType::kLongVarchar ? SqlType::kVarchar : kColumns[i].type, size));
      cells_.push_back(std::make_unique<zm::DataValue>(
          kColumns[i].type == SqlType::kLongVarchar ? SqlType::kVarchar : kColumns[i].type, size));
    }
    param_null_.assign(kColumnCount, true);
  }
  ~MemoryStatement() override { --MemoryTable::LiveStatements(); }

  bool IsQuery() const override { return kind_ != Kind::kInsert; }
  uint32_t ParameterCount() const override {
    // A query takes one parameter, which it does not use.
    if (kind_ == Kind::kInsert) return kColumnCount;
    return kind_ == Kind::kSelect ? 1 : 0;
  }
  ColumnDescription Parameter(uint32_t n) const override { return kColumns[n - 1]; }
  bool BindParameter(uint32_t n, bool is_null, const zm::ValueRef* host) override {
    if (n == 0 || n > ParameterCount()) {
      zm::SetError(zm::SqlCode::kParameterNotFound);
      return false;
    }
    param_null_[n - 1] = is_null;
    if (!is_null) params_[n - 1]->Assign(*host);
    return !zm::ErrorPending();
  }
  uint32_t ParameterIndexByName(std::string_view name) override {
    for (uint32_t i = 0; i < ParameterCount(); ++i) {
      if (name == kNames[i]) return i + 1;
    }
    zm::SetError(zm::SqlCode::kParameterNameNotFound);
    return 0;
  }

  uint32_t ResultColumnCount() const override { return IsQuery() ? kColumnCount : 0; }
  ColumnDescription ResultColumn(uint32_t n) const override { return kColumns[n - 1]; }
  uint32_t FindColumnByName(std::string_view name) const override {
    for (uint32_t i = 0; i < ResultColumnCount(); ++i) {
      if (name == kNames[i] || name == std::string("m.") + kNames[i]) return i + 1;
    }
    return 0;
  }
  ColumnKind DescribeColumnKind(uint32_t n) const override {
    return n == 1 ? ColumnKind::kAliased : ColumnKind::kTableColumn;
  }
  ColumnNames Names(uint32_t n, bool alias, bool table) const {
    if (n == 0 || n > ResultColumnCount()) {
      return {static_cast<int32_t>(zm::SqlCode::kColumnNotFound), "", ""};
    }
    return {0, alias && n == 1 ? "x" : kNames[n - 1], table ? "m" : ""};
  }
  ColumnNames DescribeColumnName(uint32_t n) const override { return Names(n, true, false); }
  ColumnNames DescribeColumnLabel(uint32_t n) const override { return Names(n, true, false); }
  ColumnNames DescribeBaseColumn(uint32_t n) const override { return Names(n, false, true); }
  ColumnNames DescribeColumnQualified(uint32_t n) const override { return Names(n, true, true); }

  bool Execute() override {
    if (IsQuery()) {
      zm::SetError(zm::SqlCode::kStatementNotExecutable);
      return false;
    }
    MemoryTable::Row row;
    if (!param_null_[0]) row.a = params_[0]->GetInt();
    if (!param_null_[1]) row.b = params_[1]->NewText();
    if (!param_null_[2]) {
      row.g = std::string(reinterpret_cast<const char*>(params_[2]->Bytes()),
                          params_[2]->StoredLength());
    }
    if (!param_null_[3]) row.l = params_[3]->NewText();
    MemoryTable::Rows().push_back(row);
    zm::engine_context.sqlca->SetSqlCount(1);
    return true;
  }
  bool OpenCursor() override {
    open_ = true;
    position_ = 0;
    return true;
  }
  bool CursorOpen() const override { return open_; }
  bool CloseCursor() override {
    if (!open_) zm::SetError(zm::SqlCode::kStatementInvalid);
    open_ = false;
    return true;
  }
  size_t RowCount() const { return kind_ == Kind::kSelectEmpty ? 0 : MemoryTable::Rows().size(); }
  bool MoveBeforeFirst() override {
    position_ = 0;
    return true;
  }
  bool MoveAfterLast() override {
    position_ = static_cast<int64_t>(RowCount()) + 1;
    return true;
  }
  bool Move(zm::FetchMode mode, int32_t offset) override {
    if (kind_ == Kind::kSelectFailing) {
      zm::SetError(zm::SqlCode::kConversionError);
      return false;
    }
    const auto count = static_cast<int64_t>(RowCount());
    int64_t target = position_ + offset;
    if (mode == zm::FetchMode::kAbsolute) target = offset >= 0 ? offset : count + 1 + offset;
    position_ = std::clamp<int64_t>(target, 0, count + 1);
    if (position_ >= 1 && position_ <= count) return true;
    zm::SetError(zm::SqlCode::kRowNotFound);
    return false;
  }
  CursorState State() const override {
    if (!open_) return CursorState::kClosed;
    if (position_ == 0) return CursorState::kBeforeFirst;
    if (position_ > static_cast<int64_t>(RowCount())) return CursorState::kAfterLast;
    return CursorState::kOnRow;
  }
  StatementValue CurrentColumn(uint32_t n) override {
    if (State() != CursorState::kOnRow) {
      zm::SetError(zm::SqlCode::kNoCurrentRow);
      return {};
    }
    const MemoryTable::Row& row = MemoryTable::Rows()[static_cast<size_t>(position_ - 1)];
    zm::DataValue& cell = *cells_[n - 1];
    switch (n) {
      case 1:
        if (!row.a) return {&cell, true};
        cell.SetInt(*row.a);
        break;
      case 2:
        if (!row.b) return {&cell, true};
        cell.SetTextN(row.b->data(), static_cast<uint32_t>(row.b->size()));
        break;
      case 3:
        if (!row.g) return {&cell, true};
        cell.SetStoredBytes(reinterpret_cast<const uint8_t*>(row.g->data()), row.g->size());
        break;
      default:
        if (!row.l) return {&cell, true};
        cell.SetTextN(row.l->data(), static_cast<uint32_t>(row.l->size()));
    }
    return {&cell, false};
  }
  uint32_t CountRows(uint32_t limit) override {
    const auto count = static_cast<uint32_t>(RowCount());
    return limit == 0 ? count : std::min(count, limit);
  }
  std::string PlanText() const override { return plan_; }

  // Update mode changes column a of the current row.
  bool BeginUpdate() override {
    if (State() != CursorState::kOnRow) {
      zm::SetError(zm::SqlCode::kNoCurrentRow);
      return false;
    }
    update_pending_ = true;
    return true;
  }
  bool UpdatePending() const override { return update_pending_; }
  bool SetUpdateColumn(uint32_t n, bool is_null, const zm::ValueRef* host, bool) override {
    if (n != 1) {
      zm::SetError(zm::SqlCode::kNotUpdatable);
      return false;
    }
    new_a_ = is_null || host == nullptr ? std::nullopt : std::optional<int32_t>(host->GetInt());
    return true;
  }
  bool ApplyUpdate() override {
    update_pending_ = false;
    MemoryTable::Rows()[static_cast<size_t>(position_ - 1)].a = new_a_;
    return true;
  }
  void CancelUpdate() override { update_pending_ = false; }
  bool DeleteCurrentRow(std::string_view) override {
    if (State() != CursorState::kOnRow) {
      zm::SetError(zm::SqlCode::kNoCurrentRow);
      return false;
    }
    MemoryTable::Rows().erase(MemoryTable::Rows().begin() + (position_ - 1));
    return true;
  }
  bool BuildInsertText(std::string& text) override {
    text = "INSERT";
    return true;
  }

  std::string plan_;

 private:
  Kind kind_;
  bool open_ = false;
  bool update_pending_ = false;
  std::optional<int32_t> new_a_;
  int64_t position_ = 0;
  std::vector<std::unique_ptr<zm::DataValue>> params_;
  std::vector<bool> param_null_;
  std::vector<std::unique_ptr<zm::DataValue>> cells_;
};

std::unique_ptr<zm::runtime::CompiledStatement> Compile(std::string_view text, uint8_t) {
  std::unique_ptr<MemoryStatement> statement;
  if (text == "SELECT" || text.substr(0, 5) == "PLAN ") {
    statement = std::make_unique<MemoryStatement>(Kind::kSelect);
    if (text.size() > 5) statement->plan_ = std::string(text.substr(5));
  } else if (text == "SELECT FAILING") {
    statement = std::make_unique<MemoryStatement>(Kind::kSelectFailing);
  } else if (text == "SELECT EMPTY") {
    statement = std::make_unique<MemoryStatement>(Kind::kSelectEmpty);
  } else if (text == "INSERT") {
    statement = std::make_unique<MemoryStatement>(Kind::kInsert);
  } else {
    zm::SetError(zm::SqlCode::kSyntaxError);
  }
  return statement;
}

}  // namespace

std::vector<MemoryTable::Row>& MemoryTable::Rows() {
  static std::vector<Row> rows;
  return rows;
}

int& MemoryTable::LiveStatements() {
  static int live = 0;
  return live;
}

void MemoryTable::Install() {
  Rows().clear();
  zm::runtime::SetStatementCompiler(Compile);
}

void MemoryTable::Uninstall() {
  zm::runtime::SetStatementCompiler(nullptr);
  Rows().clear();
}

}  // namespace zm_test
