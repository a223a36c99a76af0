#include "platform/database/connection.h"

#include "platform/database/sql_translator.h"

namespace platform::database {
namespace {

[[noreturn]] void Closed() {
  throw ComError(ResultCode::kObjectClosed,
                 {0, u"Operation is not allowed when the object is closed."});
}

// The value a parameter sends: a double bound as a time stamp is a date.
Variant Bound(const Parameter& parameter) {
  if (parameter.type == DataType::kDbTimeStamp && (parameter.value.Type() == VariantType::kDouble ||
                                                   parameter.value.Type() == VariantType::kFloat)) {
    return Variant::Date(parameter.value.AsDouble());
  }
  return parameter.value;
}

}  // namespace

template <typename Operation>
auto Connection::Guard(Operation&& operation) -> decltype(operation()) {
  errors_.clear();
  try {
    return operation();
  } catch (const ComError& error) {
    errors_.push_back(error.Error());
    throw;
  }
}

void Connection::Require() const {
  if (driver_ == nullptr) Closed();
}

void Connection::Open(std::u16string_view connection_string, Dialect dialect) {
  if (driver_ != nullptr) {
    throw ComError(ResultCode::kInvalidArgument,
                   {0, u"Operation is not allowed when the object is open."});
  }
  dialect_ = dialect;
  Guard([&] {
    driver_ = OpenDriver(ParseConnectionString(connection_string), options_);
    return 0;
  });
}

ObjectState Connection::State() const {
  return driver_ != nullptr && driver_->IsAlive() ? ObjectState::kOpen : ObjectState::kClosed;
}

void Connection::Close() {
  if (driver_ == nullptr) Closed();
  driver_.reset();
}

void Connection::BeginTrans() {
  Require();
  Guard([&] {
    driver_->Begin();
    return 0;
  });
}

void Connection::CommitTrans() {
  Require();
  Guard([&] {
    driver_->Commit();
    return 0;
  });
}

void Connection::RollbackTrans() {
  Require();
  Guard([&] {
    driver_->Rollback();
    return 0;
  });
}

ResultSet Connection::Run(std::u16string_view sql, const std::vector<Variant>& parameters,
                          int timeout_seconds) {
  Require();
  return Guard([&] {
    const std::vector<TranslatedStatement> batch =
        TranslateSql(sql, driver_->GetEngine(), dialect_);
    size_t markers = 0;
    for (const TranslatedStatement& statement : batch) markers += statement.parameter_count;
    if (markers != parameters.size()) {
      throw ComError(ResultCode::kInvalidArgument,
                     {0, u"The parameters do not match the statement's markers"});
    }
    ResultSet last;
    int64_t affected = 0;
    for (const TranslatedStatement& statement : batch) {
      switch (statement.kind) {
        case TranslatedStatement::Kind::kNoOp:
          last = ResultSet();
          break;
        case TranslatedStatement::Kind::kNextIdentity:
          last = ResultSet();
          last.columns.push_back({u"GET_IDENTITY"});
          last.rows.push_back({Variant::Integer(driver_->NextIdentity(statement.table))});
          break;
        case TranslatedStatement::Kind::kSql: {
          const std::span<const Variant> slice(parameters.data() + statement.first_parameter,
                                               statement.parameter_count);
          last = driver_->Execute(statement.sql, slice, {statement.date_columns, timeout_seconds});
          affected += last.rows_affected;
          break;
        }
      }
    }
    last.rows_affected = affected;
    return last;
  });
}

void Recordset::MoveNext() {
  if (!IsEof()) ++position_;
}

const std::u16string& Recordset::FieldName(size_t index) const {
  if (index >= result_.columns.size()) {
    throw ComError(ResultCode::kInvalidArgument, {0, u"Item cannot be found in the collection."});
  }
  return result_.columns[index].name;
}

const Variant& Recordset::FieldValue(size_t index) const {
  if (!open_) Closed();
  if (IsEof()) {
    throw ComError(ResultCode::kNoCurrentRecord,
                   {0, u"Either BOF or EOF is True, or the current record has been deleted."});
  }
  if (index >= result_.columns.size()) {
    throw ComError(ResultCode::kInvalidArgument, {0, u"Item cannot be found in the collection."});
  }
  return result_.rows[position_][index];
}

std::unique_ptr<Recordset> Command::Execute(int64_t* records_affected) {
  if (connection_ == nullptr) Closed();
  std::vector<Variant> values;
  values.reserve(parameters_.size());
  for (const Parameter& parameter : parameters_) values.push_back(Bound(parameter));
  ResultSet result = connection_->Run(text_, values, timeout_seconds_);
  if (records_affected != nullptr) *records_affected = result.rows_affected;
  return std::make_unique<Recordset>(std::move(result));
}

}  // namespace platform::database
