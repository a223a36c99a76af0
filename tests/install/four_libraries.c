/* A program outside the tree, built against the installed copy only: it loads the four
   libraries into one process and has each do real work, the messaging client through the
   transport and the database through its plug-ins. Usage: four_libraries WORK_FOLDER
   (the folder must exist; QUORVANE_HOME should name a folder inside it). */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "quorvane/lumtrail.h"
#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "quorvane/zmprov.h"

/* kStreamConnectFailed: the stream layers' code for a server that cannot be reached.
   kFirstConnectionFailure..kLastConnectionFailure: the messaging client's codes for the
   transport's failures. kCallSeconds: the time-out of the object call. */
enum {
  kTextChars = 512,
  kLineBytes = 4096,
  kStreamConnectFailed = 63,
  kFirstConnectionFailure = 500,
  kLastConnectionFailure = 584,
  kCallSeconds = 5
};

static int failures = 0;

static void Expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "four_libraries: failed: %s\n", what);
    ++failures;
  }
}

/* ASCII text in both widths: the paths of the test are ASCII. */
static void Widen(const char* text, char16_t* wide, size_t capacity) {
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < capacity; ++i) wide[i] = (char16_t)(unsigned char)text[i];
  wide[i] = 0;
}

static void Narrow(const char16_t* wide, char* text, size_t capacity) {
  size_t i = 0;
  for (; wide[i] != 0 && i + 1 < capacity; ++i) text[i] = (char)wide[i];
  text[i] = '\0';
}

static int FileHolds(const char* path, const char* needle) {
  char line[kLineBytes];
  int found = 0;
  FILE* file = fopen(path, "r");
  if (file == NULL) return 0;
  while (!found && fgets(line, sizeof line, file) != NULL) found = strstr(line, needle) != NULL;
  fclose(file);
  return found;
}

/* A record goes into the module's log file, which lies beside its attachment folder. */
static void CheckLumtrail(void) {
  char16_t folder[LT_PATH_CHARS];
  char path[LT_PATH_CHARS + 8];
  Expect(Trace(u"Install", LT_LEVEL_ERROR, u"four_libraries.c", __LINE__, u"installed copy %d",
               42) == 1,
         "Lumtrail writes a record");
  Expect(GetModuleAttachmentDir(u"Install", folder) == 1, "Lumtrail names the module's folder");
  Narrow(folder, path, LT_PATH_CHARS);
  strcat(path, ".txt");
  Expect(FileHolds(path, "|1|installed copy 42|"), "the record is in the log file");
}

/* The network connect method opens a real connection to a listening socket of ours. */
static void CheckWayline(void) {
  ConnectMethodInfo** methods = NULL;
  ConnectMethodOps* connection = NULL;
  int32_t count = 0;
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Expect(listener >= 0 && bind(listener, (struct sockaddr*)&address, sizeof address) == 0 &&
             listen(listener, 1) == 0 &&
             getsockname(listener, (struct sockaddr*)&address, &length) == 0,
         "a listening socket");
  Expect(CMAInit() == 0, "Wayline starts");
  Expect(CMAQueryConnectMethods(NULL, &methods, &count, NULL) == 0 && count > 0,
         "Wayline lists its connect methods");
  if (count > 0) {
    Expect(CMAOpen(methods[0], u"127.0.0.1", ntohs(address.sin_port), &connection) == 0,
           "Wayline connects");
    if (connection != NULL) CMAClose(connection);
  }
  CMAFreeConnectMethods(methods);
  CMAShutdown();
  close(listener);
}

/* A port of this machine on which nothing listens. */
static int ClosedPort(void) {
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  int port = 0;
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (probe >= 0 && bind(probe, (struct sockaddr*)&address, sizeof address) == 0 &&
      getsockname(probe, (struct sockaddr*)&address, &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  return port;
}

/* A proxy keeps the parameters set on it, and its call goes out through the transport library,
   which reports that the server cannot be reached. */
static void CheckVexa(void) {
  VXHandle proxy = 0;
  int32_t value = 0, code = 0, result = 0;
  char16_t* message = NULL;
  Expect(DLL_initInstance(u"InstallCheck") == 0, "Vexa starts an instance");
  Expect(DLL_setConnectionProperties2(u"127.0.0.1", ClosedPort(), u"acme", u"inspector", u"A1B2C3",
                                      0, u"/") >= 0,
         "Vexa takes the connection properties");
  DLL_createVOObject(&proxy);
  Expect(proxy != 0, "Vexa makes a proxy");
  if (proxy == 0) return;
  Expect(DLL_setIntParam(proxy, u"Pressure", 42, VXMODE_Input) == 0, "Vexa sets a parameter");
  Expect(DLL_getIntParam(proxy, u"Pressure", &value) == 0 && value == 42,
         "Vexa reads the parameter back");
  result = DLL_execute(proxy, VXCALL_Synchronous, kCallSeconds, NULL, 0, NULL, NULL, u"Stock",
                       u"Sum", NULL);
  Expect(result >= kFirstConnectionFailure && result <= kLastConnectionFailure,
         "Vexa's call fails in the transport");
  Expect(DLL_getLastErr(&code, &message) == 0 && code == result, "Vexa records the failure");
  if (result < kFirstConnectionFailure || result > kLastConnectionFailure) {
    fprintf(stderr, "four_libraries: object call gave %d\n", (int)result);
  }
  free(message);
  DLL_deleteVOObject(proxy);
}

/* A database is created and opened; a transfer with compression loads the zlib plug-in from
   beside the library and only then fails to reach the server (nothing listens on the port). */
static void CheckZmprov(const char* work) {
  char text[kTextChars];
  char16_t wide[kTextChars];
  char16_t error_text[ZM_ERROR_TEXT_CHARS];
  char16_t property[kTextChars];
  int32_t sqlcode = 1, status = -1;
  uint8_t is_null = 1;
  ZMConnString* list;
  ZMConnection* connection;
  NativeFileTransferResult result;

  snprintf(text, sizeof text, "DBF=%s/install.zdb", work);
  Widen(text, wide, kTextChars);
  Expect(ZMNativeDBMgrCreateDatabase(wide, NULL, &sqlcode, error_text) == 1,
         "zmprov creates a database");
  list = ZMNativeConnStringCreate(wide, &status);
  Expect(list != NULL && status == ZM_OPTION_OK, "zmprov parses the connection string");
  connection = ZMNativeConnOpen(list, &sqlcode, error_text);
  ZMNativeConnStringDestroy(list);
  Expect(connection != NULL, "zmprov opens the database");
  if (connection != NULL) {
    Expect(
        ZMNativeConnGetDatabaseProperty(connection, u"File", property, kTextChars, &is_null) != 0 &&
            is_null == 0,
        "zmprov reads a database property");
    ZMNativeConnClose(connection, &sqlcode, error_text);
    Expect(sqlcode == 0, "zmprov closes the database");
  }

  memset(&result, 0, sizeof result);
  Widen(work, wide, kTextChars);
  ZMNativeFileTransfer(1, u"down.bin", wide, NULL, ZM_STREAM_TCPIP,
                       u"host=127.0.0.1;port=1;compression=zlib", u"user", NULL, u"secret", u"v1",
                       0, NULL, 0, &result, NULL);
  Expect(result.stream_error_code == kStreamConnectFailed,
         "zmprov loads its zlib plug-in and then tries to connect");
  if (result.stream_error_code != kStreamConnectFailed) {
    fprintf(stderr, "four_libraries: stream error %u\n", (unsigned)result.stream_error_code);
  }

  /* Without its plug-in beside the library a TLS stream fails before it connects. */
  memset(&result, 0, sizeof result);
  ZMNativeFileTransfer(1, u"down.bin", wide, NULL, ZM_STREAM_TLS, u"host=127.0.0.1;port=1", u"user",
                       NULL, u"secret", u"v1", 0, NULL, 0, &result, NULL);
  Expect(result.stream_error_code == kStreamConnectFailed,
         "zmprov loads its TLS plug-in and then tries to connect");
  if (result.stream_error_code != kStreamConnectFailed) {
    fprintf(stderr, "four_libraries: TLS stream error %u\n", (unsigned)result.stream_error_code);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WORK_FOLDER\n", argv[0]);
    return 2;
  }
  CheckLumtrail();
  CheckWayline();
  CheckVexa();
  CheckZmprov(argv[1]);
  if (failures == 0) printf("four_libraries: all four libraries work\n");
  return failures == 0 ? 0 : 1;
}
