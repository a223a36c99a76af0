#pragma once

#include "zmprov/engine/notify/notification_center.h"

namespace zm {

class DatabaseObject;

// The notification center of a started database, made on first use and hung on the database
// as an extension, which frees every queue, event and registration when the database stops.
NotificationCenter& NotificationsOf(DatabaseObject& database);

}  // namespace zm
