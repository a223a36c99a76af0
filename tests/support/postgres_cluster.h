#pragma once

#include <filesystem>
#include <string>

namespace qv_test {

// A throw-away PostgreSQL cluster for one test program: initdb into a fresh folder, a server
// that listens only on a Unix socket inside that folder, stopped and removed by the destructor.
// When the program runs as root the server runs as the "postgres" system user (or "nobody"),
// which then owns the folder. A cluster that a killed test program left running is stopped and
// removed by the next program that starts one. Construction throws std::runtime_error when no
// server can start.
// The server database's schema script for PostgreSQL, as the operator runs it (from the source
// tree).
std::string LumtrailPostgresSchema();

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // The folder that holds the socket, usable as libpq's host.
  const std::string& SocketDir() const { return socket_dir_; }
  int Port() const { return port_; }
  const std::string& User() const { return user_; }

  // Stops the server, ending every session, and starts it again on the same socket, as an outage
  // of the database does. Both throw std::runtime_error when the server does not obey.
  void Stop();
  void Start();

  // Creates a new, empty database and returns its name.
  std::string CreateDatabase();
  // Runs SQL with psql against a database; throws std::runtime_error when psql fails.
  void RunSql(const std::string& database, const std::string& sql);
  // A connection string of the product for a database of this cluster.
  std::string ConnectionString(const std::string& database) const;

  // The one cluster of this test program, started on first use.
  static PostgresCluster& Shared();

 private:
  void RunAsServerUser(const std::string& command) const;
  void ReapStaleClusters() const;
  // Ends the server of a cluster folder, if one runs, and removes the folder.
  void EndServerAndRemove(const std::filesystem::path& folder) const;

  std::filesystem::path root_;
  std::string bin_dir_;
  std::string socket_dir_;
  std::string user_;
  std::string run_prefix_;
  int port_ = 0;
  int next_database_ = 0;
  bool started_ = false;
};

}  // namespace qv_test
