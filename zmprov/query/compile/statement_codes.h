#pragma once

#include "zmprov/engine/error/sql_code.h"

namespace zm {

// Codes that statement compilation and the schema statements raise for a reason other than
// the one the engine's table names them after: the same numbers, named for what they say here.
// A table, index or publication of the new name exists.
inline constexpr SqlCode kNameInUse = SqlCode::kDuplicateColumnName;
inline constexpr SqlCode kArticleNotInPublication = SqlCode::kDuplicateColumnName;
inline constexpr SqlCode kLoadWithoutColumns = SqlCode::kDerivedTableFewerNames;
inline constexpr SqlCode kTableReferencedByForeignKey = SqlCode::kSchemaChangeWithCursors;
// ORDER BY or GROUP BY over a long column.
inline constexpr SqlCode kLongColumnOrdering = SqlCode::kRowsAwaitingUpload;
inline constexpr SqlCode kPrimaryKeyNotDroppable = SqlCode::kRepeatedSynchronize;
inline constexpr SqlCode kSyncNotEnabled = SqlCode::kUserTableMissing;

}  // namespace zm
