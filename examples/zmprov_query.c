/*
 * zmprov as an application uses it: a database file is made, a table created, readings inserted
 * through one prepared statement and committed, then read back grouped by site, with the plan
 * that the database chose. The database lives under $QUORVANE_HOME (or a fresh folder under
 * /tmp) and is dropped at the end.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <unistd.h>

#include "quorvane/zmprov.h"

enum { kReadings = 12, kSites = 3, kTextChars = 256, kPlanChars = 1024 };

static const char* const kSiteNames[kSites] = {"north", "quarry", "river"};

/* An ASCII text as UTF-16. */
static void Widen(const char* ascii, char16_t* out, size_t capacity) {
  size_t i = 0;
  for (; ascii[i] != '\0' && i + 1 < capacity; ++i) out[i] = (char16_t)(unsigned char)ascii[i];
  out[i] = 0;
}

/* A UTF-16 text of ASCII characters, for printing. */
static void Narrow(const char16_t* wide, char* out, size_t capacity) {
  size_t i = 0;
  for (; wide[i] != 0 && i + 1 < capacity; ++i) out[i] = wide[i] < 0x80 ? (char)wide[i] : '?';
  out[i] = '\0';
}

static int Fail(ZMConnection* connection, const char* what) {
  fprintf(stderr, "zmprov: %s failed with SQLCODE %d\n", what,
          connection != NULL ? ZMNativeConnGetErrorCode(connection) : 0);
  return 0;
}

static int Run(ZMConnection* connection, const char16_t* sql) {
  ZMPrepStmt* statement = NULL;
  if (ZMNativePrepStmtPrepare(connection, sql, &statement) != 1) return Fail(connection, "prepare");
  const int ran = ZMNativePrepStmtExecuteStatement(statement) == 1;
  ZMNativePrepStmtClose(statement);
  return ran ? 1 : Fail(connection, "execute");
}

static int InsertReadings(ZMConnection* connection) {
  ZMPrepStmt* insert = NULL;
  char16_t site[kTextChars];
  if (ZMNativePrepStmtPrepare(connection, u"INSERT INTO reading VALUES (?, ?, ?)", &insert) != 1) {
    return Fail(connection, "prepare insert");
  }
  int ok = 1;
  for (int32_t i = 0; i < kReadings && ok; ++i) {
    Widen(kSiteNames[i % kSites], site, kTextChars);
    ok = ZMNativePrepStmtSetParameterInt32(insert, 0, i + 1) == 1 &&
         ZMNativePrepStmtSetParameterString(insert, 1, site) == 1 &&
         ZMNativePrepStmtSetParameterInt32(insert, 2, 10 * (i + 1)) == 1 &&
         ZMNativePrepStmtExecuteStatement(insert) == 1;
  }
  ZMNativePrepStmtClose(insert);
  if (!ok) return Fail(connection, "insert");
  if (ZMNativeConnCommit(connection) != 1) return Fail(connection, "commit");
  printf("inserted and committed %d readings\n", kReadings);
  return 1;
}

static int ShowSites(ZMConnection* connection) {
  static const char16_t kQuery[] =
      u"SELECT site, count(*), sum(value) FROM reading GROUP BY site ORDER BY site";
  ZMPrepStmt* query = NULL;
  ZMResultSet* rows = NULL;
  char16_t plan[kPlanChars];
  char16_t site[kTextChars];
  char text[kTextChars];
  if (ZMNativePrepStmtPrepare(connection, kQuery, &query) != 1) return Fail(connection, "prepare");
  if (ZMNativePrepStmtGetPlan(query, plan, kPlanChars) == 1) {
    Narrow(plan, text, kTextChars);
    printf("plan:\n%s\n", text);
  }
  if (ZMNativePrepStmtExecuteQuery(query, &rows) != 1) {
    ZMNativePrepStmtClose(query);
    return Fail(connection, "query");
  }
  uint8_t found = 0;
  int ok = 1;
  while (ok && ZMNativeResultSetNext(rows, &found) == 1 && found) {
    int32_t count = 0;
    int64_t total = 0;
    ok = ZMNativeResultSetGetString(rows, 0, site, kTextChars) == 1 &&
         ZMNativeResultSetGetInt32(rows, 1, &count) == 1 &&
         ZMNativeResultSetGetInt64(rows, 2, &total) == 1;
    Narrow(site, text, kTextChars);
    if (ok) printf("  %-8s %2d readings, total %lld\n", text, count, (long long)total);
  }
  ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(query);
  return ok ? 1 : Fail(connection, "read");
}

int main(void) {
  char folder[kTextChars] = "/tmp/zmprov-example-XXXXXX";
  const char* home = getenv("QUORVANE_HOME");
  char path[kTextChars];
  char16_t where[kTextChars];
  char16_t error_text[ZM_ERROR_TEXT_CHARS];
  int32_t code = 0;
  int32_t status = 0;
  int made_folder = 0;

  if (home != NULL && home[0] != '\0') {
    snprintf(folder, sizeof folder, "%s", home);
  } else if (mkdtemp(folder) != NULL) {
    made_folder = 1;
  } else {
    return 1;
  }
  snprintf(path, sizeof path, "DBF=%s/readings.zdb", folder);
  Widen(path, where, kTextChars);
  if (ZMNativeDBMgrCreateDatabase(where, NULL, &code, error_text) != 1) {
    fprintf(stderr, "zmprov: creating the database failed with SQLCODE %d\n", code);
    return 1;
  }
  printf("created %s\n", path + strlen("DBF="));
  ZMConnString* list = ZMNativeConnStringCreate(where, &status);
  ZMConnection* connection = ZMNativeConnOpen(list, &code, error_text);
  ZMNativeConnStringDestroy(list);
  int ok = connection != NULL;
  if (!ok) fprintf(stderr, "zmprov: opening the database failed with SQLCODE %d\n", code);
  ok = ok &&
       Run(connection,
           u"CREATE TABLE reading (id INTEGER PRIMARY KEY, site VARCHAR(20), value INTEGER)") &&
       Run(connection, u"CREATE INDEX reading_site ON reading (site)") &&
       InsertReadings(connection) && ShowSites(connection);
  if (connection != NULL) ZMNativeConnClose(connection, &code, error_text);
  ZMNativeDBMgrDropDatabase(where, &code, error_text);
  if (made_folder) rmdir(folder);
  return ok ? 0 : 1;
}
