// The notification family: queues, events and notes between the connections of one database.

#include <algorithm>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/connection_call.h"

using zm::api::ConnectionCall;
using zm::api::Put;
using zm::api::ZMConnectionImpl;

extern "C" {

// Names and parameters reach the connection as the caller's own pointers: nothing is copied,
// converted or checked for null on the way.
int32_t ZMNativeConnCreateNotificationQueue(ZMConnection* connection, const char16_t* queue_name,
                                            const char16_t* parameters) {
  return ConnectionCall(
      connection, [&](ZMConnectionImpl& c) { c.CreateNotificationQueue(queue_name, parameters); });
}

int32_t ZMNativeConnDestroyNotificationQueue(ZMConnection* connection, const char16_t* queue_name) {
  return ConnectionCall(connection,
                        [&](ZMConnectionImpl& c) { c.DestroyNotificationQueue(queue_name); });
}

int32_t ZMNativeConnDeclareEvent(ZMConnection* connection, const char16_t* event_name) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) { c.DeclareEvent(event_name); });
}

// One export covers both directions: the flag chooses between them.
int32_t ZMNativeConnRegisterForEvent(ZMConnection* connection, const char16_t* event_name,
                                     const char16_t* object_name, const char16_t* queue_name,
                                     int32_t register_flag) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    // The interface's integer becomes a bool here, so 1, 2 and -1 all arrive as true and just 0
    // arrives as false.
    c.RegisterForEvent(event_name, object_name, queue_name, register_flag != 0);
  });
}

int32_t ZMNativeConnSendNotification(ZMConnection* connection, const char16_t* queue_name,
                                     const char16_t* event_name, const char16_t* parameters,
                                     int32_t* count) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    // The count is what SendNotification returned, while failure is reported through the status.
    Put(count, c.SendNotification(queue_name, event_name, parameters));
  });
}

int32_t ZMNativeConnTriggerEvent(ZMConnection* connection, const char16_t* event_name,
                                 const char16_t* parameters, int32_t* count) {
  return ConnectionCall(
      connection, [&](ZMConnectionImpl& c) { Put(count, c.TriggerEvent(event_name, parameters)); });
}

// The wait is clamped before the cast to unsigned. Cast directly, -1 would become 4294967295 ms, a
// wait of about 49 days.
int32_t ZMNativeConnGetNotification(ZMConnection* connection, const char16_t* queue_name,
                                    int32_t wait_ms, char16_t* buffer, int32_t capacity) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    // A negative wait is no wait.
    const auto wait = static_cast<uint32_t>(std::max(wait_ms, 0));
    const char16_t* name = c.GetNotification(queue_name, wait);
    // A null name is replaced by an empty text, so the caller's buffer is handed to the copy on
    // this path too.
    zm::api::CopyTextBounded(buffer, capacity, name != nullptr ? name : u"");
  });
}

int32_t ZMNativeConnGetNotificationParameter(ZMConnection* connection, const char16_t* queue_name,
                                             const char16_t* parameter_name, char16_t* buffer,
                                             int32_t capacity) {
  return ConnectionCall(connection, [&](ZMConnectionImpl& c) {
    // The call names a queue and a parameter but no notification, so the connection decides which
    // notification answers.
    const char16_t* value = c.GetNotificationParameter(queue_name, parameter_name);
    // A null value and an empty value both reach the caller as an empty text, so the buffer alone
    // cannot tell them apart.
    zm::api::CopyTextBounded(buffer, capacity, value != nullptr ? value : u"");
  });
}

int32_t ZMNativeConnCancelGetNotification(ZMConnection* connection, const char16_t* queue_name,
                                          int32_t* count) {
  return ConnectionCall(
      connection, [&](ZMConnectionImpl& c) { Put(count, c.CancelGetNotification(queue_name)); });
}

}  // extern "C"
