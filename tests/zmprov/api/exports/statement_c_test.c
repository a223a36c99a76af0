/* A plain C11 program on the public header alone: prepares and runs statements through the
   shared library on a database in a fresh folder. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "quorvane/zmprov.h"

/* Takes one schema statement through its whole life from C: main creates a database, opens a
   connection, checks which calls refuse the statement and which run it, then closes and drops.
   Expect counts each failed check in this variable and lets the run go on, so one run can report
   several mismatches. main turns a count of 0 into exit status 0 and a higher one into 1. */
static int failures = 0;

static void Expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

/* An ASCII text as UTF-16, into out of capacity units. */
static void Widen(const char* ascii, char16_t* out, size_t capacity) {
  size_t i = 0;
  /* The test i + 1 < capacity keeps one unit free for the terminator: a capacity of 256 copies at
     most 255 characters. */
  for (; ascii[i] != '\0' && i + 1 < capacity; ++i) out[i] = (char16_t)(unsigned char)ascii[i];
  out[i] = 0;
}

int main(void) {
  char folder[] = "/tmp/zm-statement-c-XXXXXX";
  char narrow[256];
  char16_t text[256];
  char16_t error_text[ZM_ERROR_TEXT_CHARS];
  int32_t code = 1;
  int32_t status = -1;
  ZMConnString* list;
  ZMConnection* connection;
  ZMPrepStmt* statement = NULL;
  ZMResultSet* rows = NULL;

  if (mkdtemp(folder) == NULL) return 2;
  snprintf(narrow, sizeof narrow, "DBF=%s/s.zdb", folder);
  Widen(narrow, text, 256);
  Expect(ZMNativeDBMgrCreateDatabase(text, NULL, &code, error_text) == 1, "create");
  list = ZMNativeConnStringCreate(text, &status);
  connection = ZMNativeConnOpen(list, &code, error_text);
  /* The list is released as soon as the open returns, so the later calls run without it. */
  ZMNativeConnStringDestroy(list);
  Expect(connection != NULL, "open");
  if (connection == NULL) return 1;

  Expect(ZMNativePrepStmtPrepare(connection, u"CREATE TABLE t (a INTEGER PRIMARY KEY)",
                                 &statement) == 1 &&
             statement != NULL,
         "prepare");
  Expect(ZMNativePrepStmtExecuteQuery(statement, &rows) == 0 && rows == NULL, "not a query");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_STATEMENT_NOT_EXECUTABLE, "111");
  Expect(ZMNativePrepStmtSetParameterInt32(statement, 0, 1) == 0, "no parameter");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_PARAMETER_NOT_FOUND, "-689");
  Expect(ZMNativePrepStmtExecuteStatement(statement) == 1, "execute");
  ZMNativePrepStmtClose(statement);

  /* Starts from a non-null pointer, so the null found after the failed prepare must have been
     written by the call. */
  statement = (ZMPrepStmt*)connection;
  Expect(ZMNativePrepStmtPrepare(connection, u"CREATE TABEL", &statement) == 0, "bad text");
  Expect(statement == NULL, "no statement");
  Expect(ZMNativeConnGetErrorCode(connection) == ZM_SQLE_SYNTAX_ERROR, "-131");

  ZMNativeConnClose(connection, &code, error_text);
  Expect(code == 0, "close");
  Expect(ZMNativeDBMgrDropDatabase(text, &code, error_text) == 1, "drop");
  rmdir(folder);
  return failures == 0 ? 0 : 1;
}
