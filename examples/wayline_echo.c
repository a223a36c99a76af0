/* Wayline: one compressed request to a messaging server and its answer.
 *
 *   example_wayline [PORT]
 *
 * The port defaults to $QUORVANE_MESSAGING_PORT, which `./run demo` sets to the loopback
 * messaging server it starts. Opens the "Network" connect method to 127.0.0.1:PORT, starts a clear
 * session, posts a request and prints the body that the server sends back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quorvane/wayline.h"

struct Body {
  const char* text;
  size_t position;
};

/* The request body, pulled by the transport as it sends; (state, NULL, -1) releases it. */
static int32_t ReadBody(void* state, void* buffer, int32_t size) {
  struct Body* body = (struct Body*)state;
  size_t left;
  if (buffer == NULL) return 0;
  left = strlen(body->text) - body->position;
  if ((size_t)size < left) left = (size_t)size;
  memcpy(buffer, body->text + body->position, left);
  body->position += left;
  return (int32_t)left;
}

static void SetText(WLContext* context, int32_t id, const char16_t* text) {
  WLSetSetting(context, id, (void*)text);
}

int main(int argc, char** argv) {
  ConnectMethodInfo** methods = NULL;
  ConnectMethodOps* connection = NULL;
  WLContext* context = NULL;
  int32_t count = 0, state = 0, device_type = 5, compression = 9, result, read;
  struct Body body = {"Field report: pump 7 pressure 4.2 bar, valve closed.", 0};
  char answer[256];
  size_t length = 0;

  const char* port = argc > 1 ? argv[1] : getenv("QUORVANE_MESSAGING_PORT");
  if (port == NULL) {
    fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  CMAInit();
  CMAQueryConnectMethods(NULL, &methods, &count, NULL);
  result = CMAOpen(methods[0], u"127.0.0.1", atoi(port), &connection);
  CMAFreeConnectMethods(methods);
  if (result != 0) {
    fprintf(stderr, "cannot open the connection: %d\n", result);
    return 1;
  }

  WLStartup(NULL, 0, 0, &context);
  WLSetSetting(context, WLSETTING_Connection, connection);
  SetText(context, WLSETTING_UrlPrefix, u"/");
  SetText(context, WLSETTING_User, u"field-user");
  SetText(context, WLSETTING_DeviceId, u"device-42");
  SetText(context, WLSETTING_Credential, u"secret");
  WLSetSetting(context, WLSETTING_DeviceType, &device_type);
  WLSetSetting(context, WLSETTING_Compression, &compression);
  WLStartSession(context, 0, &state);

  printf("sending %zu bytes, deflated, as one WM packet\n", strlen(body.text));
  result = WLSendRequest(context, 0, u"vo://", u"vo://rmi", ReadBody, &body, 0);
  if (result == 0 && WLSelect(context) == 1) {
    while (WLReadResponse(context, answer + length, (int32_t)(sizeof(answer) - 1 - length),
                          &read) == 0 &&
           read > 0) {
      length += (size_t)read;
    }
  } else {
    int32_t status = 0, connection_status = 0;
    WLGetStatus(context, &status, &connection_status);
    fprintf(stderr, "the request failed: %d (status %d)\n", result, status);
  }
  answer[length] = '\0';
  printf("the server answered: %s\n", answer);

  WLShutdown(context);
  CMAClose(connection);
  CMAShutdown();
  return length > 0 ? 0 : 1;
}
