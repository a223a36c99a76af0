#pragma once

#include "lumtrail/db/cursor/base_cursor.h"

namespace com_Telmora_Corrowin_dblayer {

// The two products read rows alike; the values come from their connection's conversion.
class TrelmCursor : public BaseOLEDBCursor {
 public:
  using BaseOLEDBCursor::BaseOLEDBCursor;
  using BaseOLEDBCursor::GetRow;
  void GetRow(DBRow& row) override { FillRow(row); }
};

class VescorCursor : public BaseOLEDBCursor {
 public:
  using BaseOLEDBCursor::BaseOLEDBCursor;
  using BaseOLEDBCursor::GetRow;
  void GetRow(DBRow& row) override { FillRow(row); }
};

}  // namespace com_Telmora_Corrowin_dblayer
