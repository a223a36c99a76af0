#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumtrail/db/connection/db_connection.h"
#include "platform/database/connection.h"

namespace com_Telmora_Corrowin_dblayer {

// A new connection to the server's database from the machine settings. The caller owns it;
// deleting it closes it and gives its count back.
std::unique_ptr<DBConnection> OpenDBConnection();
std::unique_ptr<DBConnection> OpenVescorDBConnection();
// Counts the connection against the throttle (ExceededThrottleException "Connection count is
// at throttle limit" past it), then makes a Vescor connection when the text holds "Vescor" and
// a Trelm one otherwise.
std::unique_ptr<DBConnection> CreateDBConnection(const std::u16string& connection_string);

// The Trelm connection string: the setting, Base64 of UTF-16LE unless it begins "Provider=".
// Without a setting, an SQLite file in the state folder.
std::u16string GetTrelmConnectionString();
std::u16string GetVescorConnectionString();

int32_t GetConnectionThrottle();
int32_t GetCursorThrottle();
int32_t GetConnectionCount();
// The native error codes that mean a lost connection: type 0 is Vescor, any other Trelm.
std::u16string GetConnectionFailureCodes(int32_t db_type);

// Forgets the throttles and connection strings read so far, so that the next use reads the
// settings again.
void ResetDbSettingsCache();

// The connection count, taken by the factory and given back by Close.
void ReturnConnectionCount();

// "executable:library", each the file name of its module or "Unknown".
std::u16string GetProcessModuleNames();

// Parks a session that renewal replaced while it still looked open: it is never closed, and
// the number parked so far is written under DBErrors for this process.
void RetireConnection(std::unique_ptr<platform::database::Connection> connection);

}  // namespace com_Telmora_Corrowin_dblayer
