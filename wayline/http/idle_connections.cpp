/*
 * Keeps up to eight plain HTTP connections for the whole process, so that one client can go on
 * with what another left. Parking appends at the back with the current time, which leaves the
 * entries ordered oldest first; taking scans them all, drops the expired and hands out the first
 * match. Both work under the pool's lock and first let go of entries inherited through a fork.
 */
#include "wayline/http/idle_connections.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/net/http_connection.h"
#include "platform/process.h"

namespace wayline {
namespace {

constexpr size_t kMaxIdleConnections = 8;
constexpr std::chrono::seconds kIdleLifetime{30};

struct IdleEntry {
  std::unique_ptr<platform::HttpConnection> connection;
  std::chrono::steady_clock::time_point parked;
};

struct IdlePool {
  std::mutex lock;
  uint32_t owner = platform::CurrentProcessId();
  std::vector<IdleEntry> entries;

  // After a fork the sockets are shared with the parent: the child leaves them alone.
  void ForgetIfForked() {
    const uint32_t self = platform::CurrentProcessId();
    if (self == owner) return;
    // release() gives up the pointer without running the destructor, so nothing in the child acts
    // on a socket that the parent still uses.
    for (IdleEntry& entry : entries) static_cast<void>(entry.connection.release());
    entries.clear();
    owner = self;
  }
};

IdlePool& Pool() {
  static IdlePool* pool = new IdlePool;  // outlives every client; the system closes the rest
  return *pool;
}

}  // namespace

std::unique_ptr<platform::HttpConnection> TakeIdleConnection(const std::string& server,
                                                             uint16_t port) {
  IdlePool& pool = Pool();
  std::unique_ptr<platform::HttpConnection> found;
  std::vector<IdleEntry> expired;
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.ForgetIfForked();
    const auto now = std::chrono::steady_clock::now();
    // The scan goes on after a match so that all expired entries leave; further matches stay for
    // other clients.
    for (auto it = pool.entries.begin(); it != pool.entries.end();) {
      if (now - it->parked > kIdleLifetime) {
        expired.push_back(std::move(*it));
        it = pool.entries.erase(it);
      } else if (found == nullptr && it->connection->Server() == server &&
                 it->connection->Port() == port) {
        found = std::move(it->connection);
        it = pool.entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  return found;  // the expired ones close here, outside the lock
}

void ParkIdleConnection(std::unique_ptr<platform::HttpConnection> connection) {
  if (connection == nullptr || connection->Secure() || !connection->HasKeptConnection()) return;
  IdlePool& pool = Pool();
  // Declared outside the locked block, so an evicted connection is destroyed only after the lock
  // is released.
  IdleEntry oldest;
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.ForgetIfForked();
    if (pool.entries.size() >= kMaxIdleConnections) {
      oldest = std::move(pool.entries.front());
      pool.entries.erase(pool.entries.begin());
    }
    pool.entries.push_back({std::move(connection), std::chrono::steady_clock::now()});
  }
}

}  // namespace wayline
