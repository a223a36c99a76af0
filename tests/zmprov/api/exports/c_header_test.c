/* A plain C11 program on the public header alone: it must compile without warnings under
   -pedantic, and drives the connection-string functions through the shared library. */
#include <stdio.h>
#include <string.h>

#include "quorvane/zmprov.h"

_Static_assert(sizeof(NativeTimestamp) == 14, "NativeTimestamp");
_Static_assert(sizeof(NativeSyncStatus) == 64, "NativeSyncStatus");
_Static_assert(sizeof(NativeFileTransferStatus) == 28, "NativeFileTransferStatus");
_Static_assert(sizeof(NativeFileTransferResult) == 24, "NativeFileTransferResult");

static int failures = 0;

static void Expect(int condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

static int SameText(const char16_t* wide, const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != '\0'; ++i) {
    if (wide[i] != (char16_t)(unsigned char)ascii[i]) return 0;
  }
  return wide[i] == 0;
}

int main(void) {
  int32_t status = -1;
  char16_t text[64];
  ZMConnString* list = ZMNativeConnStringCreate(u"DBF=a.zdb;;  UID = TXT ;CON='x;y'", &status);
  Expect(list != NULL && status == ZM_OPTION_OK, "parse");
  Expect(ZMNativeConnStringGetFullString(list, NULL, 0) == 29, "size of the full string");
  Expect(ZMNativeConnStringGetFullString(list, text, 64) != 0, "full string");
  Expect(SameText(text, "DBF=a.zdb;UID=TXT;CON='x;y';"), "full string text");
  Expect(ZMNativeConnStringGetItem(list, u"con", text, 64) == 1 && SameText(text, "x;y"), "item");
  ZMNativeConnStringDestroy(list);

  Expect(ZMNativeConnStringCreate(u"A=1;B", &status) == NULL && status == ZM_OPTION_SYNTAX,
         "syntax");
  ZMNativeConnStringDestroy(NULL);

  ZMCallback* callback = ZMNativeCallbackCreate();
  Expect(callback != NULL, "callback");
  Expect(ZMNativeConnTerminateSyncListener(NULL, callback) == 1, "terminate");
  Expect(ZMNativeSyncCallback(callback, NULL, NULL, 0) == 0, "terminated callback");
  ZMNativeCallbackDestroy(callback);
  return failures == 0 ? 0 : 1;
}
