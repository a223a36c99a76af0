#include "lumtrail/db/cursor/base_cursor.h"

#include <map>

#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/statement/prepared_statement.h"

namespace com_Telmora_Corrowin_dblayer {

using platform::database::ComError;

BaseOLEDBCursor::BaseOLEDBCursor(BaseOLEDBConnection& connection,
                                 platform::database::Connection* ado, const std::u16string& sql,
                                 int32_t timeout)
    : connection_(connection) {
  platform::database::Command command;
  command.SetActiveConnection(ado);
  command.SetCommandText(sql);
  if (timeout >= 0) command.SetCommandTimeout(timeout);
  try {
    recordset_ = command.Execute(nullptr);
  } catch (const ComError& error) {
    connection.ThrowDBException(error, u"Create Cursor");
  }
  open_ = true;
}

BaseOLEDBCursor::BaseOLEDBCursor(BaseOLEDBConnection& connection,
                                 platform::database::Connection* ado, PreparedStatement& statement,
                                 int32_t /*timeout*/)
    : connection_(connection) {
  statement.GetCommand().SetActiveConnection(ado);
  try {
    recordset_ = statement.GetCommand().Execute(nullptr);
  } catch (const ComError& error) {
    connection.ThrowDBException(error, u"Create Cursor");
  }
  open_ = true;
}

BaseOLEDBCursor::~BaseOLEDBCursor() {
  try {
    BaseOLEDBCursor::Close();
  } catch (...) {
    // A cursor that cannot close stays counted by its connection.
  }
}

bool BaseOLEDBCursor::MoveFirst() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!open_ || (recordset_->IsEof() && recordset_->IsBof())) return false;
  recordset_->MoveFirst();
  return !recordset_->IsEof();
}

bool BaseOLEDBCursor::MoveNext() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!open_) return false;
  recordset_->MoveNext();
  return !recordset_->IsEof();
}

void BaseOLEDBCursor::FillRow(DBRow& row) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!open_) {
    connection_.ThrowDBException(
        ComError(platform::database::ResultCode::kObjectClosed,
                 {0, u"Operation is not allowed when the object is closed."}),
        u"GetRow");
  }
  std::map<std::u16string, size_t> seen;
  try {
    for (size_t i = 0; i < recordset_->FieldCount(); ++i) {
      const std::u16string& name = recordset_->FieldName(i);
      const size_t column = row.IndexOf(name, seen[name]++);
      row.SetValue(column, connection_.ValueFromVariant(recordset_->FieldValue(i)));
    }
  } catch (const ComError& error) {
    // Off the rows, say: reported in the layer's own exception, as every other failure.
    connection_.ThrowDBException(error, u"GetRow");
  }
}

DBRow BaseOLEDBCursor::GetRow() {
  DBRow row(GetColumnNames());
  GetRow(row);
  return row;
}

std::vector<std::u16string> BaseOLEDBCursor::GetColumnNames() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::vector<std::u16string> names;
  if (!open_) {
    connection_.ThrowDBException(
        ComError(platform::database::ResultCode::kObjectClosed,
                 {0, u"Operation is not allowed when the object is closed."}),
        u"GetColumnNames");
  }
  for (size_t i = 0; i < recordset_->FieldCount(); ++i) names.push_back(recordset_->FieldName(i));
  return names;
}

void BaseOLEDBCursor::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!open_) return;
  recordset_->Close();
  recordset_.reset();
  open_ = false;
  connection_.CursorClosed();
}

}  // namespace com_Telmora_Corrowin_dblayer
