#pragma once

#include <memory>

#include "platform/database/driver.h"

namespace platform::database {

// A PostgreSQL session through libpq: "Data Source" is the host or socket folder, then "Port",
// "Initial Catalog", "User ID" and "Password". The session runs in the host's time zone with
// standard strings; a command time-out becomes statement_timeout.
std::unique_ptr<Driver> OpenPostgresDriver(const ConnectionSettings& settings,
                                           const OpenOptions& options);

}  // namespace platform::database
