/*
 * Shared ground for the trace tests: an environment with its own home folder, settings and
 * database, plus helpers to read files and wait for background work. A test creates a
 * TraceEnvironment, optionally moves it to PostgreSQL, writes properties, and then calls Start,
 * which builds the manager on what it finds. Results are read back from the trace folder or from
 * the debug report.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lumtrail/db/dblayer.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "lumtrail/trace/thread/thread_state.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/temp_home.h"

namespace lt_trace_test {

inline constexpr char16_t kServerKey[] = u"software\\Quorvane\\Quorvane Messaging Server\\Server";

// The key is created first so that the value has a place to go.
inline void SetMachineText(const char16_t* key, const char16_t* name, const std::u16string& text) {
  const platform::Registry registry(platform::RegistryHive::kLocalMachine);
  registry.CreateKey(key);
  registry.SetString(key, name, text);
}

// Waits, within a bound, until the condition holds; the test then checks the outcome itself.
template <typename Condition>
bool Eventually(Condition condition) {
  constexpr auto kPatience = std::chrono::seconds(30);
  // Measured on the steady clock, so neither a change of system time nor a test's manual clock
  // moves the limit.
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  // The condition is tried before the time is looked at, so it runs at least once and a condition
  // that already holds costs no wait.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Binary mode keeps the byte-order mark and the \r\n endings for exact comparison. A file that
// cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lists regular files directly in the folder. A missing folder gives an empty list rather than an
// exception, because errors go into the error code.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  // Directory order is unspecified. Sorted, names that differ only in their stamp stand oldest
  // first, so files[0] is the earlier file of a rotation.
  std::sort(files.begin(), files.end());
  return files;
}

// A home of its own with the trace folder at <home>/logs, the configuration on the default
// SQLite file, and the engine's reports in <home>/debug.txt. The manager is made by Start, so
// that a test can prepare the database first.
class TraceEnvironment {
 public:
  // Sets the debug path and drops cached settings before the registry values are written, so
  // nothing from an earlier test is carried over.
  TraceEnvironment() {
    debug_file_ = home_.File("debug.txt");
    setenv("QUORVANE_DEBUG", debug_file_.c_str(), 1);
    dblayer::ResetDbSettingsCache();
    SetMachineText(kServerKey, u"Program Location", platform::Utf8ToUtf16(home_.Path().string()));
    SetMachineText(kServerKey, u"TraceFolderRelativePathDefault", u"\\logs");
  }
  ~TraceEnvironment() {
    // The manager goes first, while the settings and the debug path it may use are still there.
    // The thread's own state outlives a manager and has to be released separately.
    manager_.reset();
    lumtrail::ReleaseThreadState();
    unsetenv("QUORVANE_DEBUG");
    dblayer::ResetDbSettingsCache();
  }

  // Opens a new connection per call, so it follows a switch of database made in between.
  std::unique_ptr<dblayer::DBConnection> Connect() { return dblayer::OpenDBConnection(); }
  void Sql(const std::u16string& sql) { Connect()->ExecuteCommand(sql); }
  // Deletes before inserting, so a property has one value however often it is set. A running
  // manager sees the change only at its next load.
  void SetProperty(const std::u16string& module, const std::u16string& property,
                   const std::u16string& value) {
    Sql(u"DELETE FROM CFG_TRACE WHERE TRACE_MODULE_NAME = '" + module +
        u"' AND TRACE_PROP_NAME = '" + property + u"'");
    Sql(u"INSERT INTO CFG_TRACE (TRACE_MODULE_NAME, TRACE_PROP_NAME, VALUE) VALUES ('" + module +
        u"', '" + property + u"', '" + value + u"')");
  }

  // Puts the configuration on a new database of the cluster, with the schema.
  void UsePostgres(qv_test::PostgresCluster& cluster) {
    // Call this before SetProperty and Start: what was written earlier stays in the previous
    // database.
    const std::string database = cluster.CreateDatabase();
    cluster.RunSql(database, qv_test::LumtrailPostgresSchema());
    SetMachineText(kServerKey, u"TrelmConnectionString",
                   platform::Utf8ToUtf16(cluster.ConnectionString(database)));
    // Without the reset, connections could still use the cached settings.
    dblayer::ResetDbSettingsCache();
  }

  // The new manager is built before the assignment destroys an old one, so a restart calls Stop
  // first to keep the two from overlapping.
  lumtrail::CTraceManager& Start() {
    manager_ = std::make_unique<lumtrail::CTraceManager>();
    return *manager_;
  }
  // Ends the manager but keeps home, database and files, which is what a restart test needs.
  void Stop() { manager_.reset(); }
  // Valid only between Start and Stop, as it dereferences the pointer unchecked.
  lumtrail::CTraceManager& Manager() { return *manager_; }

  std::filesystem::path Logs() const { return home_.Path() / "logs"; }
  std::string DebugText() const { return ReadFile(debug_file_); }
  const qv_test::TempHome& Home() const { return home_; }

 private:
  // Declared first and so destroyed last, after the manager that writes into it.
  qv_test::TempHome home_;
  std::filesystem::path debug_file_;
  std::unique_ptr<lumtrail::CTraceManager> manager_;
};

}  // namespace lt_trace_test
