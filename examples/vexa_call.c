/* Vexa: a field report sent to a server object at once, then through the durable queue.
 *
 *   example_vexa [PORT]
 *
 * The port defaults to $QUORVANE_OBJECT_PORT, which `./run demo` sets to a loopback messaging
 * server that answers object calls. When $QUORVANE_OBJECT_CONTROL names that server's command
 * input, a third call is queued while the server is out of reach and delivered once it is back.
 * The library keeps its settings, log and queue under $QUORVANE_HOME. */
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "quorvane/vexa.h"

static atomic_int delivered = 0;

enum { kPauseMs = 50, kWaitSteps = 200, kOutageSteps = 40, kRecoverySteps = 1200 };

static void PrintText(const char* label, const char16_t* text) {
  printf("%s", label);
  for (; text != NULL && *text != 0; ++text) putchar(*text < 128 ? (char)*text : '?');
  putchar('\n');
}

static int Failed(const char* what, int32_t result) {
  int32_t code = 0;
  char16_t* message = NULL;
  DLL_getLastErr(&code, &message);
  fprintf(stderr, "%s failed: %d\n", what, result);
  PrintText("  ", message);
  free(message);
  return 1;
}

/* Runs on the library's client-queue thread when the queued call has been answered. */
static int32_t OnReport(int32_t request_id, const char16_t* method, VXHandle params,
                        int32_t error_code, int32_t native_code, const char16_t* message,
                        uint8_t** retry) {
  int32_t pressure = 0;
  (void)method;
  (void)native_code;
  (void)message;
  (void)retry;
  DLL_getIntParam(params, u"Pressure", &pressure);
  printf("queued call %d answered: error %d, pressure %d\n", request_id, error_code, pressure);
  delivered = 1;
  return 0;
}

static void Pause(void) {
  struct timespec pause = {0, kPauseMs * 1000000L};
  nanosleep(&pause, NULL);
}

/* Waits up to `steps` pauses for the queued call's answer. */
static int WaitForAnswer(int steps) {
  int waited;
  for (waited = 0; !delivered && waited < steps; ++waited) Pause();
  return delivered;
}

/* Sends one command line to the loopback server. */
static int TellServer(const char* control, const char* command) {
  FILE* out = fopen(control, "w");
  if (out == NULL) return 0;
  fprintf(out, "%s\n", command);
  fclose(out);
  Pause();
  return 1;
}

/* Queues a call while the server is out of reach; the queue keeps it and delivers it once the
 * server answers again. */
static int QueueWhileDown(VXHandle proxy, const char* control) {
  int32_t request_id = 0, result;
  if (!TellServer(control, "down")) {
    fprintf(stderr, "cannot reach the server's control %s\n", control);
    return 1;
  }
  delivered = 0;
  DLL_clearParams(proxy);
  DLL_setIntParam(proxy, u"Pressure", 44, VXMODE_Input);
  result = DLL_execute(proxy, VXCALL_Queued, 30, u"Reports", 0, NULL, NULL, u"VOInternalVO",
                       u"Echo", &request_id);
  if (result != 0) return Failed("queued execute while down", result);
  printf("server out of reach; queued as request %d\n", request_id);
  if (WaitForAnswer(kOutageSteps)) {
    fprintf(stderr, "answered although the server was out of reach\n");
    return 1;
  }
  printf("  still queued after %d ms\n", kOutageSteps * kPauseMs);
  TellServer(control, "up");
  printf("server back\n");
  return WaitForAnswer(kRecoverySteps) ? 0 : 1;
}

int main(int argc, char** argv) {
  VXHandle proxy = 0;
  char16_t* site = NULL;
  int32_t pressure = 0, request_id = 0, result;
  int status;
  const char* port = argc > 1 ? argv[1] : getenv("QUORVANE_OBJECT_PORT");
  const char* control = getenv("QUORVANE_OBJECT_CONTROL");
  if (port == NULL) {
    fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  if ((result = DLL_initInstance(u"FieldReports")) != 0) return Failed("initInstance", result);
  result = DLL_setConnectionProperties2(u"127.0.0.1", atoi(port), u"acme", u"inspector", u"A1B2C3",
                                        0, u"/");
  if (result != 0 && result != VX_ServerSettingsChanged) {
    return Failed("setConnectionProperties2", result);
  }
  if ((result = DLL_registerVexaResponseObject(u"Reports", OnReport)) != 0) {
    return Failed("registerVexaResponseObject", result);
  }
  if ((result = DLL_startClient()) != 0) return Failed("startClient", result);

  /* At once: the answer's parameters are in the proxy when DLL_execute returns. */
  DLL_createVOObject(&proxy);
  DLL_setStringParam(proxy, u"Site", u"Pump station 7", VXMODE_Input);
  DLL_setIntParam(proxy, u"Pressure", 42, VXMODE_Input);
  result = DLL_execute(proxy, VXCALL_Synchronous, 30, NULL, 0, NULL, NULL, u"VOInternalVO", u"Echo",
                       NULL);
  if (result != 0) return Failed("execute", result);
  DLL_getStringParam(proxy, u"Site", &site);
  DLL_getIntParam(proxy, u"Pressure", &pressure);
  PrintText("immediate call answered for ", site);
  printf("  pressure %d\n", pressure);
  free(site);

  /* Queued: stored first, so it survives a restart or a lost connection, then sent. */
  DLL_clearParams(proxy);
  DLL_setIntParam(proxy, u"Pressure", 43, VXMODE_Input);
  result = DLL_execute(proxy, VXCALL_Queued, 30, u"Reports", 0, NULL, NULL, u"VOInternalVO",
                       u"Echo", &request_id);
  if (result != 0) return Failed("queued execute", result);
  printf("queued as request %d\n", request_id);
  status = WaitForAnswer(kWaitSteps) ? 0 : 1;
  if (status == 0 && control != NULL) status = QueueWhileDown(proxy, control);
  DLL_deleteVOObject(proxy);
  DLL_shutdownClient();
  return status;
}
