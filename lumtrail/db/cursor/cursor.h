#pragma once

#include <string>
#include <vector>

#include "lumtrail/db/cursor/db_row.h"

namespace com_Telmora_Corrowin_dblayer {

// Walks the rows of a query. The whole result was fetched when the query ran, so moving never
// fails; the caller deletes the cursor, which closes it, before its connection goes.
class Cursor {
 public:
  virtual ~Cursor() = default;

  virtual bool MoveFirst() = 0;
  virtual bool MoveNext() = 0;
  // Fills the row's columns from the current row by name: the k-th field of a name goes to the
  // k-th column of that name. A name the row lacks throws InvalidArgException.
  virtual void GetRow(DBRow& row) = 0;
  virtual DBRow GetRow() = 0;
  virtual std::vector<std::u16string> GetColumnNames() = 0;
  virtual void Close() = 0;
};

}  // namespace com_Telmora_Corrowin_dblayer
