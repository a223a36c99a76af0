/*
 * Lumtrail's trace engine at work: four threads trace into the module "Demo", the module's
 * level is raised in the configuration database, the engine notices the new version, and the
 * threads' records appear in the module's log file, which is printed at the end.
 *
 * Everything lives in a fresh folder under /tmp (the QUORVANE_HOME of this run, left for a
 * look afterwards), with the configuration on its SQLite file.
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <uchar.h>
#include <unistd.h>

#include "quorvane/lumtrail.h"

enum { kThreads = 4, kRecordsPerThread = 3, kPollMs = 200, kWaitSteps = 100 };

static const char16_t kModule[] = u"Demo";
static const char16_t* const kUsers[kThreads] = {u"worker-0", u"worker-1", u"worker-2",
                                                 u"worker-3"};

static void Pause(long milliseconds) {
  struct timespec delay = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&delay, NULL);
}

static int RunSql(const char* database, const char* sql) {
  sqlite3* db = NULL;
  int result = sqlite3_open(database, &db);
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    result = sqlite3_exec(db, sql, NULL, NULL, NULL);
  }
  if (result != SQLITE_OK) fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
  sqlite3_close(db);
  return result == SQLITE_OK;
}

static void* Worker(void* argument) {
  const int number = (int)(size_t)argument;
  SetTraceUserDevice(kModule, NULL, 0, kUsers[number], u"phone", 0);
  for (int i = 0; i < kRecordsPerThread; ++i) {
    Trace(kModule, LT_LEVEL_INFO, u"lumtrail_trace.c", __LINE__, u"thread %d, record %d", number,
          i);
  }
  return NULL;
}

static int TraceFromThreads(void) {
  pthread_t threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    pthread_create(&threads[i], NULL, Worker, (void*)(size_t)i);
  }
  for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
  return IsTraceEnabled(kModule, LT_LEVEL_INFO, NULL, 0);
}

static void ToNarrow(const char16_t* wide, char* narrow, size_t size) {
  size_t i = 0;
  for (; wide[i] != 0 && i + 1 < size; ++i) narrow[i] = (char)wide[i];
  narrow[i] = '\0';
}

int main(void) {
  /* The state folder: the demo's own when it runs under `./run demo`, else a fresh one. */
  char fresh[] = "/tmp/lumtrail-demo-XXXXXX";
  const char* given = getenv("QUORVANE_HOME");
  char home[400];
  if (given != NULL && given[0] != '\0') {
    snprintf(home, sizeof(home), "%s/lumtrail", given);
    mkdir(home, 0700);
  } else {
    if (mkdtemp(fresh) == NULL) return 1;
    snprintf(home, sizeof(home), "%s", fresh);
  }
  setenv("QUORVANE_HOME", home, 1);
  char database[512];
  snprintf(database, sizeof(database), "%s/state/lumtrail.db", home);

  /* A first process makes the configuration database; the monitor reads its poll interval
     when it starts, so the interval is set before this process traces. */
  const pid_t child = fork();
  if (child == 0) _exit(GetTraceLevel(NULL, NULL, 0) == LT_LEVEL_ERROR ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  if (!RunSql(database,
              "INSERT INTO CFG_SYS_PROP_VALUES (SYS_PROP_ID, PROP_TYPE, PROP_VALUE, "
              "IS_ENCRYPTED, PROP_NAME) VALUES (6, 2, CAST('200' AS BLOB), 0, '')")) {
    return 1;
  }

  printf("level of Demo: %d; Info enabled: %d\n", GetTraceLevel(kModule, NULL, 0),
         TraceFromThreads());

  RunSql(database,
         "INSERT INTO CFG_TRACE (TRACE_MODULE_NAME, TRACE_PROP_NAME, VALUE) "
         "VALUES ('Demo', 'Level', 'Info');"
         "UPDATE CFG_TRACE_VERSION SET CUR_VERSION = CUR_VERSION + 1;");
  for (int i = 0; i < kWaitSteps && GetTraceLevel(kModule, NULL, 0) != LT_LEVEL_INFO; ++i) {
    Pause(kPollMs / 4);
  }
  printf("after the change: level %d; Info enabled: %d\n", GetTraceLevel(kModule, NULL, 0),
         TraceFromThreads());

  char16_t folder[LT_PATH_CHARS];
  char path[LT_PATH_CHARS * 3];
  SetTraceUserDevice(kModule, NULL, 0, NULL, NULL, 0);
  GetModuleAttachmentDir(kModule, folder);
  ToNarrow(folder, path, sizeof(path) - 4);
  strcat(path, ".txt");
  printf("== %s\n", path);
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 1;
  char line[1024];
  while (fgets(line, sizeof(line), file) != NULL) fputs(line, stdout);
  fclose(file);
  return 0;
}
