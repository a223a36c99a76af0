/*
 * Builds and runs a private PostgreSQL server by calling its command line tools through the shell.
 * The constructor makes the folder, settles which system user runs the server, clears clusters
 * left by dead programs, then runs initdb and Start. Server commands go through RunAsServerUser,
 * while psql runs as the test program's own user. The started_ flag tells the destructor whether a
 * server must be ended before the folder is removed.
 */
#include "tests/support/postgres_cluster.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace qv_test {
namespace {

// With no TCP address to listen on, the port only names the socket file in the cluster's own
// folder, so several clusters can use the same one at once.
constexpr int kSocketPort = 5432;
constexpr const char* kClusterUser = "qvtest";
constexpr const char* kServerUsers[] = {"postgres", "nobody"};
constexpr const char* kFolderPrefix = "qv-pg-";
// The pid of the test program that made a cluster folder, so that a later program can tell a
// cluster whose owner was killed.
constexpr const char* kOwnerFile = "owner.pid";

// The newest installed server's binaries.
std::string FindBinDir() {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // With the error code form, a missing folder gives an empty loop and ends in the exception
  // below.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path());
  }
  if (found.empty()) throw std::runtime_error("no PostgreSQL server under /usr/lib/postgresql");
  // Compares versions as numbers: as text, 9.6 would sort after 16.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::strtol(a.filename().c_str(), nullptr, 10) <
           std::strtol(b.filename().c_str(), nullptr, 10);
  });
  return (found.back() / "bin").string();
}

void Run(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status != 0) throw std::runtime_error("command failed: " + command);
}

std::filesystem::path MakePrivateFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(kFolderPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X in place and makes the folder with access for its owner alone.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create cluster folder");
  std::ofstream(std::filesystem::path(pattern) / kOwnerFile) << getpid() << '\n';
  return pattern;
}

// Signal 0 only asks whether the process exists. An error other than ESRCH, such as EPERM for
// another user's process, means it is still there. Zero and negative values never reach kill,
// where they would stand for groups of processes.
bool ProcessIsGone(pid_t pid) { return pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH); }

// The folders of clusters whose test program has ended without removing them: it was killed,
// so its server still runs. A folder without an owner file may still be in the making.
std::vector<std::filesystem::path> StaleClusterFolders() {
  std::vector<std::filesystem::path> stale;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), error)) {
    if (entry.path().filename().string().rfind(kFolderPrefix, 0) != 0) continue;
    std::ifstream owner(entry.path() / kOwnerFile);
    pid_t pid = 0;
    // An empty or unreadable owner file fails the extraction, and the folder is then left alone.
    if (owner >> pid && ProcessIsGone(pid)) stale.push_back(entry.path());
  }
  return stale;
}

}  // namespace

std::string LumtrailPostgresSchema() {
  // From tests/support/postgres_cluster.cpp the three steps give tests/support, tests and then the
  // root of the source tree.
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / "lumtrail" / "db" / "schema" / "postgresql.sql");
  if (!in) throw std::runtime_error("no PostgreSQL schema script in the source tree");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

PostgresCluster::PostgresCluster() : bin_dir_(FindBinDir()), port_(kSocketPort) {
  root_ = MakePrivateFolder();
  socket_dir_ = root_.string();
  user_ = kClusterUser;
  // PostgreSQL refuses to run as root, so an unprivileged account is looked up, the first that
  // exists.
  if (geteuid() == 0) {
    const passwd* account = nullptr;
    for (const char* name : kServerUsers) {
      account = getpwnam(name);
      if (account != nullptr) break;
    }
    if (account == nullptr) throw std::runtime_error("no unprivileged user to run PostgreSQL");
    // The folder is closed to everyone but its owner, so the server user could not enter it
    // otherwise.
    if (chown(root_.c_str(), account->pw_uid, account->pw_gid) != 0) {
      throw std::runtime_error("cannot hand the cluster folder to the server user");
    }
    run_prefix_ = std::string("runuser -u ") + account->pw_name + " -- ";
  }
  // Must come after run_prefix_ is set, since stopping an old server uses it too.
  ReapStaleClusters();
  const std::string data = (root_ / "data").string();
  RunAsServerUser(bin_dir_ + "/initdb --no-sync -A trust -E UTF8 --locale=C -U " + user_ + " -D " +
                  data + " >" + socket_dir_ + "/initdb.log 2>&1");
  Start();
}

void PostgresCluster::Start() {
  // -w waits until the server accepts connections, so callers can connect as soon as this returns.
  // Turning off fsync costs nothing here, as the data need not survive a crash.
  RunAsServerUser(bin_dir_ + "/pg_ctl -w -s -D " + (root_ / "data").string() + " -l " +
                  socket_dir_ + "/server.log -o \"-k " + socket_dir_ + " -p " +
                  std::to_string(port_) +
                  " -c listen_addresses='' -c fsync=off -c synchronous_commit=off\" start");
  started_ = true;
}

void PostgresCluster::Stop() {
  // The fast mode ends open sessions instead of waiting for them to leave. If the command fails,
  // started_ stays true and the destructor still tries to end the server.
  RunAsServerUser(bin_dir_ + "/pg_ctl -w -s -m fast -D " + (root_ / "data").string() +
                  " stop >/dev/null 2>&1");
  started_ = false;
}

PostgresCluster::~PostgresCluster() {
  if (started_) {
    EndServerAndRemove(root_);
  } else {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
}

// Called from the destructor, so failures of the stop command are swallowed. The immediate mode
// skips the orderly shutdown, which is pointless for data about to be deleted.
void PostgresCluster::EndServerAndRemove(const std::filesystem::path& folder) const {
  try {
    RunAsServerUser(bin_dir_ + "/pg_ctl -w -s -m immediate -D " + (folder / "data").string() +
                    " stop >/dev/null 2>&1");
  } catch (const std::exception&) {
    // A server that already ended leaves nothing to stop; one that outlived its stop dies with
    // its folder.
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void PostgresCluster::ReapStaleClusters() const {
  for (const std::filesystem::path& folder : StaleClusterFolders()) EndServerAndRemove(folder);
}

void PostgresCluster::RunAsServerUser(const std::string& command) const {
  Run(run_prefix_ + command);
}

std::string PostgresCluster::CreateDatabase() {
  std::string name = "qv" + std::to_string(++next_database_);
  // template0 can be copied with an encoding of its own choice, and holds nothing that was added
  // to template1.
  RunSql("postgres", "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
  return name;
}

void PostgresCluster::RunSql(const std::string& database, const std::string& sql) {
  const std::filesystem::path script =
      root_ / ("script-" + std::to_string(next_database_) + ".sql");
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << sql;
  }
  std::error_code error;
  std::filesystem::permissions(
      script, std::filesystem::perms::owner_read | std::filesystem::perms::others_read, error);
  // Without ON_ERROR_STOP, psql would carry on after a failed statement and still exit with 0. -X
  // keeps a user's own psqlrc out of the run.
  Run(bin_dir_ + "/psql -X -q -v ON_ERROR_STOP=1 -h " + socket_dir_ + " -p " +
      std::to_string(port_) + " -U " + user_ + " -d " + database + " -f " + script.string() +
      " >/dev/null 2>" + socket_dir_ + "/psql.log");
}

std::string PostgresCluster::ConnectionString(const std::string& database) const {
  // The password stays empty because initdb set up trust authentication.
  return "Provider=PostgreSQL;Data Source=" + socket_dir_ + ";Port=" + std::to_string(port_) +
         ";Initial Catalog=" + database + ";User ID=" + user_ + ";Password=";
}

PostgresCluster& PostgresCluster::Shared() {
  // Made on the first call, also when threads race for it, and destroyed at normal program exit.
  // If construction throws, the next call tries again.
  static PostgresCluster cluster;
  return cluster;
}

}  // namespace qv_test
