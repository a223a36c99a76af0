#include "wayline/connect/connect_method.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "wayline/support/log.h"

namespace wayline {
namespace {

constexpr char16_t kNetworkMethodName[] = u"Network";
// -210 from a send becomes this status for the session layer.
constexpr int32_t kSendNoServer = CMERR_NoServer;

int32_t NetworkOpen(ConnectMethodOps* self, const char16_t* server, uint16_t port) {
  std::unique_ptr<HttpClient> client = MakeHttpClient();
  if (client == nullptr) return CMERR_OpenFailed;
  const int32_t result = client->Connect(server != nullptr ? server : u"", port);
  if (result != 0) {
    client->CloseHandles();
    return CMERR_OpenFailed;
  }
  self->handle = std::move(client);
  return 0;
}

int32_t NetworkClose(HttpClient* client) {
  client->CloseHandles();
  return 0;
}

int32_t NetworkSend(HttpClient* client, const char16_t* path, WLReadFunction reader, void* stream) {
  BodyReader body(reader, stream);  // the send releases the stream reader
  return client->Send(path != nullptr ? path : u"", body);
}

int32_t NetworkRead(HttpClient* client, void* buffer, int32_t size, int32_t* count) {
  return client->Read(buffer, size, count);
}

int32_t NetworkSelect(HttpClient* client) { return client->Outcome(); }

int32_t NetworkCancel(HttpClient* client) {
  client->CloseRequest();
  return 0;
}

int32_t NetworkStopOutstanding(HttpClient* client) {
  client->StopOutstanding();
  return 0;
}

int32_t NetworkStatus(HttpClient*, int32_t* status) {
  if (status == nullptr) return CMERR_NoConnection;
  *status = kNetworkStatus;
  return 0;
}

int32_t NetworkReadNotifyRegister(HttpClient*) { return WLERR_Fail; }
int32_t NetworkReadNotifyCallback(HttpClient*) { return 0; }

// Checks the connection and the operation, and logs a failure as the connect layer does.
template <typename Operation>
int32_t Check(ConnectMethodOps* connection, Operation operation) {
  if (connection == nullptr || connection->handle == nullptr) return CMERR_NoConnection;
  if (operation == nullptr) return CMERR_NoOperation;
  return 0;
}

int32_t Logged(int32_t result, const char16_t* line) {
  if (result != 0) WLLog(line, result);
  return result;
}

}  // namespace

void InstallNetworkMethod(ConnectMethodOps* connection) {
  connection->open = &NetworkOpen;
  connection->close = &NetworkClose;
  connection->send = &NetworkSend;
  connection->read = &NetworkRead;
  connection->select = &NetworkSelect;
  connection->cancel = &NetworkCancel;
  connection->stop_outstanding = &NetworkStopOutstanding;
  connection->status = &NetworkStatus;
  connection->read_notify_register = &NetworkReadNotifyRegister;
  connection->read_notify_callback = &NetworkReadNotifyCallback;
}

int32_t CMAStopOutstandingRequest(ConnectMethodOps* connection) {
  if (int32_t result = Check(connection, connection ? connection->stop_outstanding : nullptr);
      result != 0) {
    return Logged(result, u"CMStopOutstandingRequest failed - returned %ld\n");
  }
  return Logged(connection->stop_outstanding(connection->handle.get()),
                u"CMStopOutstandingRequest failed - returned %ld\n");
}

HttpClient* ConnectionHttpClient(ConnectMethodOps* connection) {
  return connection != nullptr ? connection->handle.get() : nullptr;
}

}  // namespace wayline

using wayline::Check;
using wayline::Logged;

extern "C" {

int32_t CMAInit(void) { return 0; }
int32_t CMAShutdown(void) { return 0; }

int32_t CMAQueryConnectMethods(void*, ConnectMethodInfo*** methods, int32_t* count, void*) {
  if (methods == nullptr || count == nullptr) return WLERR_BadArgument;
  *methods = nullptr;
  *count = 0;
  auto* array = static_cast<ConnectMethodInfo**>(std::calloc(1, sizeof(ConnectMethodInfo*)));
  auto* info = static_cast<ConnectMethodInfo*>(std::calloc(1, sizeof(ConnectMethodInfo)));
  if (array == nullptr || info == nullptr) {
    std::free(array);
    std::free(info);
    return WLERR_NoMemory;
  }
  std::memcpy(info->name, wayline::kNetworkMethodName, sizeof(wayline::kNetworkMethodName));
  info->type = CM_TypeNetwork;
  info->type_code = CM_TypeCodeNetwork;
  info->port = nullptr;
  array[0] = info;
  *methods = array;
  *count = 1;
  return 0;
}

int32_t CMAFreeConnectMethods(ConnectMethodInfo** methods) {
  if (methods != nullptr) {
    std::free(methods[0]);
    std::free(methods);
  }
  return 0;
}

int32_t CMAOpen(const ConnectMethodInfo* method, const char16_t* server, int32_t port,
                ConnectMethodOps** connection) {
  if (connection == nullptr) return Logged(CMERR_NoConnection, u"CMOpen failed - returned %ld\n");
  *connection = nullptr;
  auto* opened = new (std::nothrow) ConnectMethodOps();
  if (opened == nullptr) return WLERR_NoMemory;
  if (method != nullptr && method->type == CM_TypeNetwork) wayline::InstallNetworkMethod(opened);
  const int32_t result = opened->open == nullptr
                             ? CMERR_NoOperation
                             : opened->open(opened, server, static_cast<uint16_t>(port));
  if (result != 0) {
    delete opened;
    return Logged(result, u"CMOpen failed - returned %ld\n");
  }
  *connection = opened;
  return 0;
}

int32_t CMAClose(ConnectMethodOps* connection) {
  if (connection == nullptr) return Logged(CMERR_NoConnection, u"CMClose failed - returned %ld\n");
  int32_t result = CMERR_NoOperation;
  if (connection->close != nullptr && connection->handle != nullptr) {
    result = connection->close(connection->handle.get());
  } else if (connection->handle == nullptr) {
    result = CMERR_NoConnection;
  }
  delete connection;
  return Logged(result, u"CMClose failed - returned %ld\n");
}

int32_t CMASendRequest(ConnectMethodOps* connection, const char16_t* path, WLReadFunction reader,
                       void* stream) {
  int32_t result = Check(connection, connection ? connection->send : nullptr);
  if (result != 0) {
    wayline::BodyReader(reader, stream).Release();
    return Logged(result, u"CMSendRequest failed - returned %ld\n");
  }
  result = Logged(connection->send(connection->handle.get(), path, reader, stream),
                  u"CMSendRequest failed - returned %ld\n");
  if (result == wayline::kSendNoServer) {
    wayline::WLLog(
        u"CMASendRequest convert status eSktErr_NoServer(%d) to eWLStatus_NoServer(%d)\n",
        CMERR_NoServer, eWLStatus_NoServer);
    result = eWLStatus_NoServer;
  }
  return result;
}

int32_t CMAReadResponse(ConnectMethodOps* connection, void* buffer, int32_t size, int32_t* count) {
  if (count != nullptr) *count = 0;
  if (int32_t result = Check(connection, connection ? connection->read : nullptr); result != 0) {
    return Logged(result, u"CMReadResponse failed - returned %ld\n");
  }
  return Logged(connection->read(connection->handle.get(), buffer, size, count),
                u"CMReadResponse failed - returned %ld\n");
}

int32_t CMASelect(ConnectMethodOps* connection) {
  int32_t result = Check(connection, connection ? connection->select : nullptr);
  if (result == 0) result = connection->select(connection->handle.get());
  if (result < 0) wayline::WLLog(u"CMSelect failed - returned %ld\n", result);
  return result;
}

int32_t CMACancelRequest(ConnectMethodOps* connection) {
  if (int32_t result = Check(connection, connection ? connection->cancel : nullptr); result != 0) {
    return Logged(result, u"CMCancelRequest failed - returned %ld\n");
  }
  return Logged(connection->cancel(connection->handle.get()),
                u"CMCancelRequest failed - returned %ld\n");
}

int32_t CMAGetStatus(ConnectMethodOps* connection, int32_t* status) {
  if (connection == nullptr || status == nullptr || connection->status == nullptr) {
    return WLERR_BadArgument;
  }
  if (connection->handle == nullptr) return CMERR_NoConnection;
  return Logged(connection->status(connection->handle.get(), status),
                u"CMGetStatus failed - returned %ld\n");
}

void CMAFree(void* memory) { std::free(memory); }

}  // extern "C"
