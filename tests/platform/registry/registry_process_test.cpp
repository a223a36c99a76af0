/*
 * Checks that a SQLite hive file holds up when two processes write to it at once and when a writer
 * is killed midway. Spawn forks a child that builds its own Registry; the child inherits the
 * temporary home and so reaches the same hive. Once the children are reaped, the parent reads back
 * what they wrote and compares it with what they must have stored.
 */
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_home.h"

// Several processes on one hive file. The parent opens the hive only after its children are
// gone, since a connection must not cross a fork.
namespace platform {
namespace {

constexpr char16_t kKey[] = u"Software\\Shared";
constexpr int kChildFailed = 1;

// Gives names such as w1_149, which are distinct for each pair of writer and index, so no writer
// overwrites another's value.
std::u16string ValueName(int writer, int index) {
  std::u16string name = u"w";
  for (const char c : std::to_string(writer) + "_" + std::to_string(index)) {
    name.push_back(static_cast<char16_t>(c));
  }
  return name;
}

// Runs `body` in a child process; its result is the child's exit code.
template <typename Body>
pid_t Spawn(Body&& body) {
  const pid_t child = ::fork();
  // _exit skips destructors and exit handlers, so the child does not tear down the TempHome and
  // the test state it copied from its parent.
  if (child == 0) ::_exit(body());
  return child;
}

// A child ended by a signal gives -1, which no exit code can equal, as these lie between 0 and
// 255.
int ExitCodeOf(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Looks at the file through its own read-only connection. SQLite answers a sound database with the
// single row "ok"; otherwise the first row names a problem.
std::string IntegrityOf(const std::filesystem::path& path) {
  sqlite3* connection = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &statement, nullptr);
    if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // Must come before the close, which SQLite refuses while a statement is open. Finalizing a
    // null statement does nothing.
    sqlite3_finalize(statement);
  }
  sqlite3_close(connection);
  return result;
}

TEST(RegistryProcessTest, TwoProcessesWriteAtOnce) {
  qv_test::TempHome home;
  constexpr int kWriters = 2;
  constexpr int kValuesEach = 150;
  std::vector<pid_t> children;
  children.reserve(kWriters);
  for (int writer = 0; writer < kWriters; ++writer) {
    children.push_back(Spawn([writer] {
      const Registry registry(RegistryHive::kCurrentUser);
      for (int i = 0; i < kValuesEach; ++i) {
        // Both make the same key over and over, and write values side by side.
        if (registry.CreateKey(kKey) != SystemError::kSuccess) return kChildFailed;
        if (registry.SetDword(kKey, ValueName(writer, i), static_cast<uint32_t>(i)) !=
            SystemError::kSuccess) {
          return kChildFailed;
        }
      }
      return 0;
    }));
  }
  for (const pid_t child : children) EXPECT_EQ(ExitCodeOf(child), 0);

  const Registry registry(RegistryHive::kCurrentUser);
  std::vector<RegistryValueInfo> values;
  ASSERT_EQ(registry.ListValues(kKey, &values), SystemError::kSuccess);
  // 2 writers with 150 values each make 300 distinct names, so a smaller count means a lost write.
  EXPECT_EQ(values.size(), static_cast<size_t>(kWriters * kValuesEach));
  uint32_t value = 0;
  ASSERT_EQ(registry.GetDword(kKey, ValueName(1, kValuesEach - 1), &value), SystemError::kSuccess);
  EXPECT_EQ(value, static_cast<uint32_t>(kValuesEach - 1));
}

TEST(RegistryProcessTest, AKilledWriterLosesNoEarlierValue) {
  qv_test::TempHome home;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  constexpr size_t kBlobSize = size_t{48} * 1024;  // large writes, so the kill lands inside one
  constexpr int kConfirmedBeforeKill = 40;

  const pid_t child = Spawn([&] {
    ::close(pipe_ends[0]);
    const Registry registry(RegistryHive::kCurrentUser);
    if (registry.CreateKey(kKey) != SystemError::kSuccess) return kChildFailed;
    for (int i = 0;; ++i) {
      const std::vector<uint8_t> blob(kBlobSize, static_cast<uint8_t>(i));
      if (registry.SetBinary(kKey, ValueName(0, i), blob) != SystemError::kSuccess) {
        return kChildFailed;
      }
      // Told only once the call has returned: from here on the value must survive.
      if (::write(pipe_ends[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) {
        return kChildFailed;
      }
    }
  });
  ::close(pipe_ends[1]);
  // Stays -1 until the first confirmation, so `confirmed + 1` is the number of confirmed values.
  int confirmed = -1;
  int index = 0;
  // Indexes start at 0, so reading 39 means 40 values and ends the loop. If the child stops early,
  // end of file ends it.
  while (::read(pipe_ends[0], &index, sizeof index) == static_cast<ssize_t>(sizeof index)) {
    confirmed = index;
    if (confirmed + 1 == kConfirmedBeforeKill) break;
  }
  ::kill(child, SIGKILL);
  // Confirmations sent before the kill may still wait in the pipe, and those values must survive
  // too. The read returns 0 at the end only because the parent closed its own write end above.
  while (::read(pipe_ends[0], &index, sizeof index) == static_cast<ssize_t>(sizeof index)) {
    confirmed = index;
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the child had left by itself, no write would have been cut off and the test would prove
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
  ASSERT_GE(confirmed + 1, kConfirmedBeforeKill);

  const Registry registry(RegistryHive::kCurrentUser);
  // Stops at the last confirmed index: the write that the kill interrupted may or may not have
  // reached the file, and either is fine.
  for (int i = 0; i <= confirmed; ++i) {
    std::vector<uint8_t> blob;
    ASSERT_EQ(registry.GetBinary(kKey, ValueName(0, i), &blob), SystemError::kSuccess) << i;
    // Blob i is filled with the byte i, so a torn or mixed-up value shows.
    ASSERT_EQ(blob, std::vector<uint8_t>(kBlobSize, static_cast<uint8_t>(i))) << i;
  }
  // The hive takes new writes and stays whole.
  ASSERT_EQ(registry.SetDword(kKey, u"after", 1), SystemError::kSuccess);
  EXPECT_EQ(IntegrityOf(Registry::HivePath(RegistryHive::kCurrentUser)), "ok");
}

}  // namespace
}  // namespace platform
