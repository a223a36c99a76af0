#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumtrail/db/cursor/cursor.h"
#include "platform/database/connection.h"

namespace com_Telmora_Corrowin_dblayer {

class BaseOLEDBConnection;
class PreparedStatement;

// A cursor over a result fetched whole when the query ran, so that a failure part way through
// reaches the query ("Create Cursor") and never reads as the end of the rows. Its own lock
// serialises its operations; closing tells the connection, which counts open cursors.
class BaseOLEDBCursor : public Cursor {
 public:
  // Runs SQL text with its own command; a timeout of 0 or more is set on it.
  BaseOLEDBCursor(BaseOLEDBConnection& connection, platform::database::Connection* ado,
                  const std::u16string& sql, int32_t timeout);
  // Runs a prepared statement, which keeps its own timeout.
  BaseOLEDBCursor(BaseOLEDBConnection& connection, platform::database::Connection* ado,
                  PreparedStatement& statement, int32_t timeout);
  ~BaseOLEDBCursor() override;

  bool MoveFirst() override;
  bool MoveNext() override;
  using Cursor::GetRow;
  DBRow GetRow() override;
  std::vector<std::u16string> GetColumnNames() override;
  void Close() override;

 protected:
  // Fills the row by name, the k-th field of a name into the k-th column of that name.
  void FillRow(DBRow& row);

  BaseOLEDBConnection& connection_;
  std::recursive_mutex lock_;

 private:
  std::unique_ptr<platform::database::Recordset> recordset_;
  bool open_ = false;
};

}  // namespace com_Telmora_Corrowin_dblayer
