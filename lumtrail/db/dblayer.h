#pragma once

// The server's database layer in one include: values and exceptions, connections from the
// factory, cursors and rows, prepared statements, statement builders and the schema names.
// Everything is in namespace com_Telmora_Corrowin_dblayer (alias dblayer).

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/connection/db_connection.h"
#include "lumtrail/db/cursor/cursor.h"
#include "lumtrail/db/cursor/db_row.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/statement/prepared_statement.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/sql_value.h"
#include "lumtrail/db/value/text_functions.h"

namespace dblayer = com_Telmora_Corrowin_dblayer;
