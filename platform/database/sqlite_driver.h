#pragma once

#include <memory>

#include "platform/database/driver.h"

namespace platform::database {

// A database file through SQLite: "Data Source" is its path, created (mode 0600) when missing,
// and a new file gets the opener's script once. WAL journal, a busy time-out, writes that take
// the lock at BEGIN, and double quotes that always mean a name.
std::unique_ptr<Driver> OpenSqliteDriver(const ConnectionSettings& settings,
                                         const OpenOptions& options);

}  // namespace platform::database
