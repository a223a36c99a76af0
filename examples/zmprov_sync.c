/*
 * Two zmprov databases converge through a synchronization server: a field device records
 * readings and uploads them; an office database downloads them, but its first download breaks
 * off halfway and the next synchronization resumes it where it stopped; the office then changes
 * a reading and adds its own, and the field device downloads those. A listener thread shows the
 * progress of every synchronization. The server's port comes from $QUORVANE_SYNC_PORT (the demo
 * starts a loopback server that cuts the first download kept for resuming); the databases live
 * under $QUORVANE_HOME (or a fresh folder under /tmp) and are dropped at the end.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>
#include <unistd.h>

#include "quorvane/zmprov.h"

enum { kReadings = 2000, kOfficeReadings = 3, kSites = 3, kTextChars = 512 };

static const char* const kSiteNames[kSites] = {"north", "quarry", "river"};

/* An ASCII text as UTF-16. */
static void Widen(const char* ascii, char16_t* out, size_t capacity) {
  size_t i = 0;
  for (; ascii[i] != '\0' && i + 1 < capacity; ++i) out[i] = (char16_t)(unsigned char)ascii[i];
  out[i] = 0;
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

/* Readings first .. first + count - 1, each at a site and with a value that the id gives. */
static int Insert(ZMConnection* connection, int32_t first, int32_t count) {
  ZMPrepStmt* insert = NULL;
  char16_t site[kTextChars];
  if (ZMNativePrepStmtPrepare(connection, u"INSERT INTO reading VALUES (?, ?, ?)", &insert) != 1) {
    return Fail(connection, "prepare insert");
  }
  int ok = 1;
  for (int32_t id = first; id < first + count && ok; ++id) {
    Widen(kSiteNames[id % kSites], site, kTextChars);
    ok = ZMNativePrepStmtSetParameterInt32(insert, 0, id) == 1 &&
         ZMNativePrepStmtSetParameterString(insert, 1, site) == 1 &&
         ZMNativePrepStmtSetParameterInt32(insert, 2, id % 97) == 1 &&
         ZMNativePrepStmtExecuteStatement(insert) == 1;
  }
  ZMNativePrepStmtClose(insert);
  if (!ok) return Fail(connection, "insert");
  return ZMNativeConnCommit(connection) == 1 ? 1 : Fail(connection, "commit");
}

/* The number of readings and the sum of their values. */
static int Totals(ZMConnection* connection, int32_t* count, int64_t* sum) {
  ZMPrepStmt* query = NULL;
  ZMResultSet* rows = NULL;
  uint8_t found = 0;
  if (ZMNativePrepStmtPrepare(connection, u"SELECT count(*), sum(value) FROM reading", &query) !=
      1) {
    return Fail(connection, "prepare");
  }
  int ok = ZMNativePrepStmtExecuteQuery(query, &rows) == 1;
  ok = ok && ZMNativeResultSetNext(rows, &found) == 1 && found &&
       ZMNativeResultSetGetInt32(rows, 0, count) == 1 &&
       ZMNativeResultSetGetInt64(rows, 1, sum) == 1;
  if (rows != NULL) ZMNativeResultSetClose(rows);
  ZMNativePrepStmtClose(query);
  return ok ? 1 : Fail(connection, "count");
}

/* ---- The listener: prints each change of state, with the counts that go with it ---------- */

static const char* StateName(uint16_t state) {
  static const char* const kNames[] = {
      "starting",     "connecting",      "upload begins",  "upload table", "upload row",
      "upload ended", "download begins", "download table", "download row", "committing",
      "rolling back", "acknowledging",   "disconnecting",  "done",         "failed"};
  return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "?";
}

typedef struct Listener {
  const char* who;
  ZMCallback* callback;
  pthread_t thread;
  NativeSyncStatus last;
} Listener;

static void* Listen(void* argument) {
  Listener* listener = argument;
  NativeSyncStatus status;
  uint16_t shown = 0xFFFF;
  memset(&status, 0, sizeof status);
  while (ZMNativeSyncCallback(listener->callback, &status, NULL, 0)) {
    /* Row-level reports come often; the counts of the other states tell the story. */
    const int row_level =
        status.state == ZM_SYNC_UPLOAD_ROW || status.state == ZM_SYNC_DOWNLOAD_ROW;
    if (status.state != shown && !row_level) {
      shown = status.state;
      printf("  %s: %-15s", listener->who, StateName(status.state));
      if (status.state == ZM_SYNC_UPLOAD_ENDED) {
        printf(" %u inserts, %u updates, %u deletes sent", status.inserts_sent, status.updates_sent,
               status.deletes_sent);
      } else if (status.state == ZM_SYNC_DOWNLOAD_TABLE || status.state == ZM_SYNC_COMMITTING ||
                 status.state == ZM_SYNC_ROLLING_BACK || status.state == ZM_SYNC_DONE ||
                 status.state == ZM_SYNC_FAILED) {
        printf(" %u of %u downloaded rows applied, %u bytes received", status.rows_applied,
               status.rows_total, status.bytes_received);
      }
      printf("\n");
    }
    listener->last = status;
    ZMNativeSyncCallbackDone(listener->callback, 0);
  }
  return NULL;
}

/* One synchronization of `connection` with the server, with more parameters; 1 on success. */
static int Synchronize(ZMConnection* connection, const char* who, const char* more) {
  char text[kTextChars];
  char16_t parameters[kTextChars];
  const char* port = getenv("QUORVANE_SYNC_PORT");
  snprintf(text, sizeof text,
           "TidewireUid=%s;TidewirePwd=secret;ScriptVersion=v1;"
           "Stream=tcpip{host=127.0.0.1;port=%s};%s",
           who, port, more);
  Widen(text, parameters, kTextChars);
  Listener listener;
  memset(&listener, 0, sizeof listener);
  listener.who = who;
  listener.callback = ZMNativeCallbackCreate();
  if (listener.callback == NULL || pthread_create(&listener.thread, NULL, Listen, &listener) != 0) {
    ZMNativeCallbackDestroy(listener.callback);
    return 0;
  }
  const int ok = ZMNativeConnSynchronize(connection, parameters, listener.callback) == 1;
  ZMNativeConnTerminateSyncListener(connection, listener.callback);
  pthread_join(listener.thread, NULL);
  ZMNativeCallbackDestroy(listener.callback);
  return ok;
}

static ZMConnection* Make(const char* folder, const char* name, char16_t* where) {
  char path[kTextChars];
  char16_t error_text[ZM_ERROR_TEXT_CHARS];
  int32_t code = 0;
  int32_t status = 0;
  snprintf(path, sizeof path, "DBF=%s/%s;UID=txt;PWD=kqz", folder, name);
  Widen(path, where, kTextChars);
  if (ZMNativeDBMgrCreateDatabase(where, NULL, &code, error_text) != 1) {
    fprintf(stderr, "zmprov: creating %s failed with SQLCODE %d\n", name, code);
    return NULL;
  }
  ZMConnString* list = ZMNativeConnStringCreate(where, &status);
  ZMConnection* connection = ZMNativeConnOpen(list, &code, error_text);
  ZMNativeConnStringDestroy(list);
  if (connection == NULL) {
    fprintf(stderr, "zmprov: opening %s failed with SQLCODE %d\n", name, code);
    return NULL;
  }
  if (!Run(connection,
           u"CREATE TABLE reading (id INTEGER PRIMARY KEY, site VARCHAR(20), value INTEGER)")) {
    ZMNativeConnClose(connection, &code, error_text);
    return NULL;
  }
  return connection;
}

/* The office's first download breaks off; it keeps what arrived and then resumes. */
static int DownloadWithResume(ZMConnection* office) {
  uint16_t auth_status = 0, stream_code = 0;
  int64_t auth_value = 0;
  uint8_t ignored = 0, kept = 0, upload_ok = 0;
  char16_t params[ZM_SYNC_ERROR_PARAMS_CHARS];
  int32_t system_code = 0;
  NativeTimestamp when;
  int32_t count = 0;
  int64_t sum = 0;
  printf("office synchronizes, keeping a partial download; the network fails during it\n");
  if (Synchronize(office, "office", "KeepPartialDownload=ON")) {
    fprintf(stderr, "zmprov: the download was expected to break off\n");
    return 0;
  }
  const int32_t failed_with = ZMNativeConnGetErrorCode(office);
  ZMNativeConnGetSyncResult(office, &auth_status, &auth_value, &ignored, &kept, &stream_code,
                            params, &system_code, &when, &upload_ok);
  if (!Totals(office, &count, &sum)) return 0;
  printf(
      "office: failed with SQLCODE %d (stream error %u); partial download kept: %s; "
      "readings visible: %d\n",
      failed_with, stream_code, kept ? "yes" : "no", count);
  if (!kept) return 0;
  printf("office continues the download where it stopped\n");
  if (!Synchronize(office, "office", "ContinueDownload=ON")) return Fail(office, "resume");
  return 1;
}

int main(void) {
  char folder[kTextChars] = "/tmp/zmprov-sync-example-XXXXXX";
  const char* home = getenv("QUORVANE_HOME");
  char16_t field_where[kTextChars];
  char16_t office_where[kTextChars];
  char16_t error_text[ZM_ERROR_TEXT_CHARS];
  int32_t code = 0;
  int made_folder = 0;

  if (getenv("QUORVANE_SYNC_PORT") == NULL) {
    fprintf(stderr, "zmprov: set QUORVANE_SYNC_PORT to the synchronization server's port\n");
    return 1;
  }
  if (home != NULL && home[0] != '\0') {
    snprintf(folder, sizeof folder, "%s", home);
  } else if (mkdtemp(folder) != NULL) {
    made_folder = 1;
  } else {
    return 1;
  }
  ZMConnection* field = Make(folder, "field.zdb", field_where);
  ZMConnection* office = field != NULL ? Make(folder, "office.zdb", office_where) : NULL;
  int ok = field != NULL && office != NULL;

  int32_t field_count = 0, office_count = 0;
  int64_t field_sum = 0, office_sum = 0;
  if (ok) {
    printf("field records %d readings and synchronizes\n", kReadings);
    ok = Insert(field, 1, kReadings) && Synchronize(field, "field", "");
    if (!ok) Fail(field, "field synchronization");
  }
  ok = ok && DownloadWithResume(office);
  if (ok) {
    printf("office corrects reading 7, adds %d readings of its own and synchronizes\n",
           kOfficeReadings);
    ok = Run(office, u"UPDATE reading SET value = 500 WHERE id = 7") &&
         ZMNativeConnCommit(office) == 1 && Insert(office, kReadings + 1, kOfficeReadings) &&
         Synchronize(office, "office", "");
    if (!ok) Fail(office, "office synchronization");
  }
  if (ok) {
    printf("field synchronizes again\n");
    ok = Synchronize(field, "field", "");
    if (!ok) Fail(field, "field synchronization");
  }
  ok = ok && Totals(field, &field_count, &field_sum) && Totals(office, &office_count, &office_sum);
  if (ok) {
    printf("field:  %d readings, values adding up to %lld\n", field_count, (long long)field_sum);
    printf("office: %d readings, values adding up to %lld\n", office_count, (long long)office_sum);
    ok = field_count == kReadings + kOfficeReadings && field_count == office_count &&
         field_sum == office_sum;
    printf(ok ? "the two databases hold the same readings\n" : "the databases differ\n");
  }
  if (field != NULL) ZMNativeConnClose(field, &code, error_text);
  if (office != NULL) ZMNativeConnClose(office, &code, error_text);
  ZMNativeDBMgrDropDatabase(field_where, &code, error_text);
  if (office != NULL) ZMNativeDBMgrDropDatabase(office_where, &code, error_text);
  if (made_folder) rmdir(folder);
  return ok ? 0 : 1;
}
