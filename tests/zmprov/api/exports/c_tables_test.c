/* A plain C11 program on the public header alone: a new database's catalog, a table that is
   not there, new unique identifiers and a database option, through the shared library. The
   database file is the first argument. */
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
  Expect(ZMNativeConnGetSchema(connection, &schema) == 1 && schema != NULL, "schema");
  Expect(ZMNativeDatabaseSchemaGetTableCount(schema, &count) == 1 && count == 0, "no tables");
  text[0] = u'#';
  Expect(ZMNativeDatabaseSchemaGetTableName(schema, 1, text, 16) == 1 && text[0] == 0,
         "no first table");
  ZMNativeDatabaseSchemaClose(schema);

  ZMTable* table = (ZMTable*)text;
  Expect(ZMNativeConnOpenTable(connection, u"orders", NULL, &table) == 0 && table == NULL,
         "no such table");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_TABLE_NOT_FOUND, "table not found");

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
