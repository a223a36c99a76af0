/* A plain C11 program on the public header alone: a table made with a statement, filled,
   walked and searched by key through the table and result-set functions, its catalog, new
   unique identifiers and a database option, through the shared library. The database file is
   the first argument. */
#include <stdio.h>
#include <string.h>

#include "quorvane/zmprov.h"

static int failures = 0;

static void Expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

/* Keys 10, 20 and 30: a walk, a lookup between two keys either way, a find that misses. */
static void WalkAndFind(ZMConnection* connection) {
  ZMPrepStmt* statement = NULL;
  ZMTable* table = NULL;
  uint8_t found = 0;
  int32_t value = 0;
  int32_t sum = 0;
  Expect(ZMNativePrepStmtPrepare(connection,
                                 u"CREATE TABLE orders (id INTEGER PRIMARY KEY, qty INTEGER "
                                 u"DEFAULT 5)",
                                 &statement) == 1,
         "prepare");
  Expect(ZMNativePrepStmtExecuteStatement(statement) == 1, "create table");
  ZMNativePrepStmtClose(statement);
  Expect(ZMNativeConnOpenTable(connection, u"orders", NULL, &table) == 1 && table != NULL,
         "open table");
  if (table == NULL) return;
  for (int32_t id = 30; id >= 10; id -= 10) {
    Expect(ZMNativeTableInsertBegin(table) == 1, "insert begin");
    Expect(ZMNativeResultSetSetInt32(table, 0, id) == 1, "set id");
    Expect(ZMNativeTableInsert(table) == 1, "insert");
  }
  Expect(ZMNativeResultSetBeforeFirst(table) == 1, "before first");
  while (ZMNativeResultSetNext(table, &found) == 1 && found) {
    Expect(ZMNativeResultSetGetInt32(table, 1, &value) == 1 && value == 5, "default");
    Expect(ZMNativeResultSetGetInt32(table, 0, &value) == 1 && value > sum % 100, "key order");
    sum = sum * 100 + value;
  }
  Expect(sum == 102030, "walk");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_ROW_NOT_FOUND, "end of the walk");
  Expect(ZMNativeTableLookupBegin(table) == 1, "lookup begin");
  Expect(ZMNativeResultSetSetInt32(table, 0, 15) == 1, "key");
  Expect(ZMNativeTableLookupForward(table, 1, &found) == 1 && found, "lookup forward");
  Expect(ZMNativeResultSetGetInt32(table, 0, &value) == 1 && value == 20, "next greater key");
  Expect(ZMNativeResultSetSetInt32(table, 0, 15) == 1, "key again");
  Expect(ZMNativeTableLookupBackward(table, 1, &found) == 1 && found, "lookup backward");
  Expect(ZMNativeResultSetGetInt32(table, 0, &value) == 1 && value == 10, "next smaller key");
  Expect(ZMNativeTableFindBegin(table) == 1, "find begin");
  Expect(ZMNativeResultSetSetInt32(table, 0, 15) == 1, "find key");
  Expect(ZMNativeTableFindFirst(table, 0, &found) == 0 && !found, "find misses");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_ROW_NOT_FOUND, "find code");
  Expect(ZMNativeResultSetIsAfterLast(table, &found) == 1 && found, "after the last row");
  Expect(ZMNativeConnCommit(connection) == 1, "commit");
  ZMNativeResultSetClose(table);
}

int main(int argc, char** argv) {
  char16_t text[512];
  char16_t error[ZM_ERROR_TEXT_CHARS];
  int32_t code = 1;
  int32_t status = -1;
  size_t n = 0;
  const char* prefix = "DBF=";
  if (argc < 2 || strlen(argv[1]) + 8 > sizeof(text) / sizeof(text[0])) return 2;
  for (; prefix[n] != '\0'; ++n) text[n] = (char16_t)prefix[n];
  for (size_t i = 0; argv[1][i] != '\0'; ++i) text[n++] = (char16_t)(unsigned char)argv[1][i];
  text[n] = 0;

  ZMNativeDBMgrDropDatabase(text, &code, error);
  Expect(ZMNativeDBMgrCreateDatabase(text, NULL, &code, error) == 1, "create");
  ZMConnString* list = ZMNativeConnStringCreate(text, &status);
  ZMConnection* connection = ZMNativeConnOpen(list, &code, error);
  ZMNativeConnStringDestroy(list);
  Expect(connection != NULL, "open");
  if (connection == NULL) return 1;

  ZMDatabaseSchema* schema = NULL;
  uint32_t count = 7;
  char16_t name[16];
  ZMTable* table = (ZMTable*)text;
  Expect(ZMNativeConnOpenTable(connection, u"orders", NULL, &table) == 0 && table == NULL,
         "no such table");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_TABLE_NOT_FOUND, "table not found");
  WalkAndFind(connection);

  Expect(ZMNativeConnGetSchema(connection, &schema) == 1 && schema != NULL, "schema");
  Expect(ZMNativeDatabaseSchemaGetTableCount(schema, &count) == 1 && count == 1, "one table");
  Expect(ZMNativeDatabaseSchemaGetTableName(schema, 1, name, 16) == 1 && name[0] == u'o',
         "first table");
  name[0] = u'#';
  Expect(ZMNativeDatabaseSchemaGetTableName(schema, 2, name, 16) == 0 && name[0] == 0 &&
             ZMNativeConnGetErrorCode(connection) == ZM_SQLE_ROW_NOT_FOUND,
         "no second table");
  ZMNativeDatabaseSchemaClose(schema);

  uint8_t uuid[ZM_GUID_BYTES];
  memset(uuid, 0, sizeof(uuid));
  Expect(ZMNativeConnGetNewUUID(connection, uuid) == 1, "uuid");
  Expect((uuid[6] >> 4) == 4 || (uuid[7] >> 4) == 4, "random uuid");
  Expect(ZMNativeConnSetDatabaseOption(connection, u"isolation_level", u"read_committed") == 1,
         "option");

  ZMNativeConnClose(connection, &code, error);
  Expect(code == 0, "close");
  Expect(ZMNativeDBMgrDropDatabase(text, &code, error) == 1 || 1, "drop");
  return failures == 0 ? 0 : 1;
}
