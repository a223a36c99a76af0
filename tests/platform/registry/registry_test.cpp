/*
 * Exercises Registry, which keeps Windows-style keys and typed values in SQLite hive files. Each
 * test gets its own temporary home and a view of the user hive and of the machine hive. Data goes
 * in through Registry or as raw SQL from RunShell, SetFromOutside or a direct connection, and
 * comes back through the reading calls, so the stored form is checked as well as the calls.
 * Several tests also swap the home, move the file, damage it or fork, to see when Registry goes
 * back to the file.
 */
#include "platform/registry/registry.h"

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// The home is declared first, so it is in place before the two views are built and goes away after
// them.
class RegistryTest : public testing::Test {
 protected:
  qv_test::TempHome home_;
  Registry user_{RegistryHive::kCurrentUser};
  Registry machine_{RegistryHive::kLocalMachine};
};

TEST_F(RegistryTest, CreateKeyMakesEveryLevelAndNamesIgnoreCase) {
  bool created = false;
  // Makes three levels in one call; `created` speaks for the last of them.
  ASSERT_EQ(user_.CreateKey(u"Software\\Quorvane\\Messaging Client", &created),
            SystemError::kSuccess);
  EXPECT_TRUE(created);
  EXPECT_EQ(user_.KeyExists(u"software"), SystemError::kSuccess);
  EXPECT_EQ(user_.KeyExists(u"SOFTWARE\\quorvane"), SystemError::kSuccess);
  // A backslash at either end is ignored.
  EXPECT_EQ(user_.KeyExists(u"\\software\\QUORVANE\\messaging client\\"), SystemError::kSuccess);
  EXPECT_EQ(user_.KeyExists(u""), SystemError::kSuccess) << "the root always exists";
  EXPECT_EQ(user_.KeyExists(u"Software\\Other"), SystemError::kFileNotFound);
  EXPECT_EQ(machine_.KeyExists(u"Software"), SystemError::kFileNotFound) << "hives are apart";

  // `created` still holds true from before, so the false below shows that the call writes it for
  // an existing key too.
  ASSERT_EQ(user_.CreateKey(u"SOFTWARE\\QUORVANE", &created), SystemError::kSuccess);
  EXPECT_FALSE(created);
  // Letters beyond ASCII fold too.
  ASSERT_EQ(user_.CreateKey(u"Software\\\u00C9t\u00E9"), SystemError::kSuccess);
  EXPECT_EQ(user_.KeyExists(u"software\\\u00E9T\u00C9"), SystemError::kSuccess);
}

TEST_F(RegistryTest, SubKeysListInFoldedOrderWithTheirOwnCase) {
  // "GAMMA" comes into being only as the parent of "Deep". The list below holds direct children,
  // so "Deep" must not show up in it.
  for (const char16_t* key : {u"Root\\beta", u"Root\\Alpha", u"Root\\GAMMA\\Deep", u"Root\\a b"}) {
    ASSERT_EQ(user_.CreateKey(key), SystemError::kSuccess);
  }
  ASSERT_EQ(user_.CreateKey(u"root\\ALPHA"), SystemError::kSuccess);  // exists: keeps "Alpha"
  std::vector<std::u16string> names;
  ASSERT_EQ(user_.ListSubKeys(u"ROOT", &names), SystemError::kSuccess);
  // Sorted by folded name: the space puts "a b" before "alpha". By plain character codes the order
  // would be "Alpha", "GAMMA", "a b", "beta".
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a b", u"Alpha", u"beta", u"GAMMA"}));
  // `names` still holds the four entries from above, so the result must replace them rather than
  // add to them.
  ASSERT_EQ(user_.ListSubKeys(u"", &names), SystemError::kSuccess);
  EXPECT_EQ(names, std::vector<std::u16string>{u"Root"});
  EXPECT_EQ(user_.ListSubKeys(u"Root\\Nothing", &names), SystemError::kFileNotFound);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubKeysAndDeleteTreeTakesAll) {
  ASSERT_EQ(user_.CreateKey(u"App\\Config\\Modified\\3"), SystemError::kSuccess);
  // "Config2" begins with the whole name "Config", so a delete that matched by bare prefix would
  // take it along.
  ASSERT_EQ(user_.CreateKey(u"App\\Config2"), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(u"App\\Config\\Modified\\3", u"PropId", 3), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(u"App\\Config2", u"Kept", 1), SystemError::kSuccess);

  // Refused because "Modified" lies below it.
  EXPECT_EQ(user_.DeleteKey(u"App\\Config"), SystemError::kAccessDenied);
  // The root can be removed by neither call.
  EXPECT_EQ(user_.DeleteKey(u""), SystemError::kAccessDenied);
  EXPECT_EQ(user_.DeleteTree(u""), SystemError::kAccessDenied);
  EXPECT_EQ(user_.DeleteKey(u"App\\Missing"), SystemError::kFileNotFound);
  EXPECT_EQ(user_.DeleteTree(u"App\\Missing"), SystemError::kFileNotFound);

  // The name is given in another case than the one it was made with, and the whole branch still
  // goes.
  ASSERT_EQ(user_.DeleteTree(u"app\\config"), SystemError::kSuccess);
  EXPECT_EQ(user_.KeyExists(u"App\\Config"), SystemError::kFileNotFound);
  EXPECT_EQ(user_.KeyExists(u"App\\Config\\Modified"), SystemError::kFileNotFound);
  uint32_t value = 0;
  // A key of the same name made again starts without the old values.
  ASSERT_EQ(user_.CreateKey(u"App\\Config\\Modified\\3"), SystemError::kSuccess);
  EXPECT_EQ(user_.GetDword(u"App\\Config\\Modified\\3", u"PropId", &value),
            SystemError::kFileNotFound);
  // A sibling whose name starts the same is untouched.
  EXPECT_EQ(user_.GetDword(u"App\\Config2", u"Kept", &value), SystemError::kSuccess);

  // The key still holds the value "Kept": sub-keys stand in the way of DeleteKey, values do not.
  ASSERT_EQ(user_.DeleteKey(u"App\\Config2"), SystemError::kSuccess);
  EXPECT_EQ(user_.KeyExists(u"App\\Config2"), SystemError::kFileNotFound);
}

TEST_F(RegistryTest, ValuesComeBackInTheirWindowsBytes) {
  ASSERT_EQ(user_.CreateKey(u"K"), SystemError::kSuccess);
  ASSERT_EQ(user_.SetString(u"K", u"sz", u"Ab"), SystemError::kSuccess);
  ASSERT_EQ(user_.SetString(u"K", u"expand", u"%X%", RegistryType::kExpandString),
            SystemError::kSuccess);
  // An empty string within the list would read as the end of the list in the stored form, so it is
  // dropped and only "a" and "bc" remain.
  ASSERT_EQ(user_.SetMultiString(u"K", u"multi", {u"a", u"", u"bc"}), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(u"K", u"dword", 0x01020304), SystemError::kSuccess);
  ASSERT_EQ(user_.SetQword(u"K", u"qword", 0xF1F2F3F4F5F6F7F8), SystemError::kSuccess);
  const uint8_t blob[] = {0x00, 0xFF, 0x10};
  ASSERT_EQ(user_.SetBinary(u"K", u"binary", blob), SystemError::kSuccess);
  ASSERT_EQ(user_.SetBinary(u"K", u"empty", {}), SystemError::kSuccess);
  // The empty name is a value like the others, the default value of its key.
  ASSERT_EQ(user_.SetString(u"K", u"", u"default"), SystemError::kSuccess);
  // SetValue stores raw bytes as given, even two bytes under a type that takes four.
  const uint8_t odd_dword[] = {1, 2};
  ASSERT_EQ(user_.SetValue(u"K", u"short dword", RegistryType::kDword, odd_dword),
            SystemError::kSuccess);

  // The bytes are UTF-16 in little-endian order with a closing zero: "Ab" is 41 00 62 00 00 00.
  // The list ends each string with a zero and then has one more: 61 00 00 00, 62 00 63 00 00 00,
  // 00 00. Numbers also start with their lowest byte, so 0x01020304 becomes 4, 3, 2, 1.
  const struct {
    const char16_t* name;
    RegistryType type;
    Bytes data;
  } cases[] = {
      {u"sz", RegistryType::kString, {0x41, 0, 0x62, 0, 0, 0}},
      {u"expand", RegistryType::kExpandString, {0x25, 0, 0x58, 0, 0x25, 0, 0, 0}},
      {u"multi", RegistryType::kMultiString, {0x61, 0, 0, 0, 0x62, 0, 0x63, 0, 0, 0, 0, 0}},
      {u"dword", RegistryType::kDword, {4, 3, 2, 1}},
      {u"qword", RegistryType::kQword, {0xF8, 0xF7, 0xF6, 0xF5, 0xF4, 0xF3, 0xF2, 0xF1}},
      {u"binary", RegistryType::kBinary, {0x00, 0xFF, 0x10}},
      {u"empty", RegistryType::kBinary, {}},
      {u"", RegistryType::kString, {'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0}},
      {u"short dword", RegistryType::kDword, {1, 2}},
  };
  for (const auto& c : cases) {
    RegistryValue value;
    ASSERT_EQ(user_.QueryValue(u"k", c.name, &value), SystemError::kSuccess);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
  }

  std::u16string text;
  // Starts as another type, so the one checked below must come from the call.
  RegistryType type = RegistryType::kNone;
  EXPECT_EQ(user_.GetString(u"K", u"EXPAND", &text, &type), SystemError::kSuccess);
  // The text comes back as stored; the variable is not expanded.
  EXPECT_EQ(text, u"%X%");
  EXPECT_EQ(type, RegistryType::kExpandString);
  std::vector<std::u16string> texts;
  EXPECT_EQ(user_.GetMultiString(u"K", u"multi", &texts), SystemError::kSuccess);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"a", u"bc"}));
  uint64_t qword = 0;
  EXPECT_EQ(user_.GetQword(u"K", u"qword", &qword), SystemError::kSuccess);
  // The top bit is set, so this number would be negative in a signed 64-bit integer and must still
  // come back whole.
  EXPECT_EQ(qword, 0xF1F2F3F4F5F6F7F8u);

  std::vector<RegistryValueInfo> values;
  ASSERT_EQ(user_.ListValues(u"K", &values), SystemError::kSuccess);
  std::vector<std::u16string> names;
  names.reserve(values.size());
  for (const RegistryValueInfo& info : values) names.push_back(info.name);
  // In folded order, where the empty default name comes first; this puts "dword" at index 2 for
  // the check below.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"binary", u"dword", u"empty", u"expand",
                                                u"multi", u"qword", u"short dword", u"sz"}));
  EXPECT_EQ(values[2].type, RegistryType::kDword);
}

TEST_F(RegistryTest, WrongTypesMissingValuesAndMissingKeysAreReported) {
  ASSERT_EQ(user_.CreateKey(u"K"), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(u"K", u"Number", 7), SystemError::kSuccess);
  ASSERT_EQ(user_.SetString(u"K", u"Text", u"7"), SystemError::kSuccess);
  const uint8_t odd_dword[] = {1, 2};
  ASSERT_EQ(user_.SetValue(u"K", u"Short", RegistryType::kDword, odd_dword), SystemError::kSuccess);
  // The outputs start with known values, so that a failing call that wrote to them would show.
  std::u16string text = u"unchanged";
  uint32_t number = 99;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(user_.GetString(u"K", u"Number", &text), SystemError::kInvalidData);
  EXPECT_EQ(text, u"unchanged");
  EXPECT_EQ(user_.GetDword(u"K", u"Text", &number), SystemError::kInvalidData);
  // The type is right, but there are two bytes instead of four. The number is refused, not padded.
  EXPECT_EQ(user_.GetDword(u"K", u"Short", &number), SystemError::kInvalidData);
  EXPECT_EQ(user_.GetBinary(u"K", u"Text", &bytes), SystemError::kInvalidData);
  EXPECT_EQ(number, 99u);
  EXPECT_EQ(user_.GetDword(u"K", u"Absent", &number), SystemError::kFileNotFound);
  // A missing key and a missing value give the same code; KeyExists can tell them apart.
  EXPECT_EQ(user_.GetDword(u"Nowhere", u"Number", &number), SystemError::kFileNotFound);
  // SetString takes a type for its text, but not one that does not hold a string.
  EXPECT_EQ(user_.SetString(u"K", u"Text", u"x", RegistryType::kBinary),
            SystemError::kInvalidParameter);

  // Writers never create keys.
  EXPECT_EQ(user_.SetDword(u"K\\Sub", u"Number", 1), SystemError::kFileNotFound);
  EXPECT_EQ(user_.KeyExists(u"K\\Sub"), SystemError::kFileNotFound);
  EXPECT_EQ(user_.DeleteValue(u"K", u"absent"), SystemError::kFileNotFound);
  EXPECT_EQ(user_.DeleteValue(u"Nowhere", u"absent"), SystemError::kFileNotFound);
  ASSERT_EQ(user_.DeleteValue(u"k", u"NUMBER"), SystemError::kSuccess);
  EXPECT_EQ(user_.GetDword(u"K", u"Number", &number), SystemError::kFileNotFound);
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  ASSERT_EQ(user_.CreateKey(u"K"), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(u"K", u"SyncTimeout", 30), SystemError::kSuccess);
  // Replaces the type and the data of the same value, while the name keeps the spelling of the
  // first write.
  ASSERT_EQ(user_.SetString(u"K", u"SYNCTIMEOUT", u"now a string"), SystemError::kSuccess);
  std::vector<RegistryValueInfo> values;
  ASSERT_EQ(user_.ListValues(u"K", &values), SystemError::kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"SyncTimeout");
  EXPECT_EQ(values[0].type, RegistryType::kString);
  std::u16string text;
  EXPECT_EQ(user_.GetString(u"K", u"synctimeout", &text), SystemError::kSuccess);
  EXPECT_EQ(text, u"now a string");
  // A string that holds a zero character ends there.
  ASSERT_EQ(user_.SetString(u"K", u"Cut", std::u16string_view(u"ab\0cd", 5)),
            SystemError::kSuccess);
  // The view was given its length of 5, since one built from the literal alone would end at the
  // zero. It is therefore the registry that cuts the text down to "ab".
  EXPECT_EQ(user_.GetString(u"K", u"Cut", &text), SystemError::kSuccess);
  EXPECT_EQ(text, u"ab");
}

TEST_F(RegistryTest, HiveFilesArePrivateAndFollowTheHomeFolder) {
  const std::filesystem::path expected = home_.Path() / "config/registry/current_user.db";
  EXPECT_EQ(Registry::HivePath(RegistryHive::kCurrentUser), expected);
  // A write comes before the stat calls so that the file and its folder exist.
  ASSERT_EQ(user_.CreateKey(u"HereFirst"), SystemError::kSuccess);
  struct stat status {};
  ASSERT_EQ(::stat(expected.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(expected.parent_path().c_str(), &status), 0);
  // The folder is closed to others as well, which also covers files that SQLite puts beside the
  // hive.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  {
    qv_test::TempHome other;  // a new home: the next call opens that hive
    // `user_` was built under the first home, yet it finds the new one: the hive path is worked
    // out at the call, not in the constructor.
    EXPECT_EQ(user_.KeyExists(u"HereFirst"), SystemError::kFileNotFound);
    const std::filesystem::path explicit_path = other.File("elsewhere/hive.db");
    // A path set by hand wins over the home folder, also for views that already exist.
    Registry::SetHivePath(RegistryHive::kCurrentUser, explicit_path);
    ASSERT_EQ(user_.CreateKey(u"Explicit"), SystemError::kSuccess);
    EXPECT_TRUE(std::filesystem::exists(explicit_path));
    // An empty path takes the setting back. It is static and would otherwise outlast this test and
    // send later ones to a deleted folder.
    Registry::SetHivePath(RegistryHive::kCurrentUser, {});
    // Now the second home's own hive answers, which never got this key.
    EXPECT_EQ(user_.KeyExists(u"Explicit"), SystemError::kFileNotFound);
  }
  // The inner home is gone, so the first one counts again with its data intact.
  EXPECT_EQ(user_.KeyExists(u"HereFirst"), SystemError::kSuccess);
}

// Counts the entries of /proc/self/fd on Linux. The listing holds a descriptor of its own while it
// runs, but it does so on each call, so two counts can still be compared.
size_t OpenDescriptorCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(RegistryTest, ReadsKeepTheHiveOpen) {
  ASSERT_EQ(user_.CreateKey(u"K"), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(u"K", u"V", 1), SystemError::kSuccess);
  uint32_t value = 0;
  ASSERT_EQ(user_.GetDword(u"K", u"V", &value), SystemError::kSuccess);
  // Taken after a first read, so the connection is already open and counted.
  const size_t before = OpenDescriptorCount();
  // With the file gone from its folder, only a kept connection can still read it.
  const std::filesystem::path path = Registry::HivePath(RegistryHive::kCurrentUser);
  std::filesystem::rename(path, path.string() + ".moved");
  // The write-ahead log moves along with its database. This rename throws if there is no such
  // file, so the test also relies on the hive being in WAL mode with its connection still open.
  std::filesystem::rename(path.string() + "-wal", path.string() + ".moved-wal");
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(user_.GetDword(u"K", u"V", &value), SystemError::kSuccess);
  EXPECT_EQ(value, 1u);
  // A read that opened a descriptor and kept it would raise this count.
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(RegistryTest, ADamagedHiveFileGivesErrorsNotCrashes) {
  const std::filesystem::path path = Registry::HivePath(RegistryHive::kLocalMachine);
  // Nothing has opened this hive yet, so its folder has to be made by hand.
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner block closes the stream, so the bytes are in the file before Registry opens it.
    // They lack the SQLite header, and SQLite reports such a file as not a database.
    std::ofstream garbage(path, std::ios::binary);
    garbage << std::string(8192, 'x');
  }
  uint32_t value = 0;
  // Differs from kFileNotFound on purpose of the check: a damaged hive must not look like one that
  // merely lacks the key.
  EXPECT_EQ(machine_.KeyExists(u"Software"), SystemError::kInvalidData);
  EXPECT_EQ(machine_.GetDword(u"Software", u"V", &value), SystemError::kInvalidData);
  EXPECT_EQ(machine_.CreateKey(u"Software"), SystemError::kInvalidData);
}

// Runs SQL through the sqlite3 shell on a hive file and gives what the shell printed.
std::string RunShell(const std::filesystem::path& hive, const std::string& sql) {
  const std::filesystem::path script = hive.parent_path() / "script.sql";
  // The temporary stream closes at the end of this statement, so the script is complete before the
  // shell reads it.
  std::ofstream(script) << sql;
  const std::string command = "sqlite3 '" + hive.string() + "' < '" + script.string() + "'";
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r"); pipe != nullptr) {
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// The commands of docs/registry.md, as a person would type them.
TEST_F(RegistryTest, TheShellReadsAndSetsValuesAsDocumented) {
  // packages.txt brings the shell; a machine without it cannot check the document.
  ASSERT_EQ(std::system("command -v sqlite3 > /dev/null"), 0) << "no sqlite3 shell";
  // Begins in lower case although the key is made as "Software", so the calls below depend on
  // folding.
  const std::u16string key = u"software\\Quorvane\\Quorvane Messaging Server\\Server";
  ASSERT_EQ(machine_.CreateKey(u"Software\\Quorvane"), SystemError::kSuccess);
  const std::filesystem::path hive = Registry::HivePath(RegistryHive::kLocalMachine);
  // A key row holds the folded full path, the folded path of its parent and the name as spelled.
  // Each level needs its own row, since the shell makes no parents by itself. Rows that exist are
  // kept by DO NOTHING, so "Quorvane" stays as CreateKey made it, while a value that exists gets
  // the new type and data.
  RunShell(hive, R"(BEGIN;
INSERT INTO registry_keys(path, parent, name) VALUES
  ('software', '', 'software'),
  ('software\quorvane', 'software', 'Quorvane'),
  ('software\quorvane\quorvane messaging server', 'software\quorvane',
   'Quorvane Messaging Server'),
  ('software\quorvane\quorvane messaging server\server',
   'software\quorvane\quorvane messaging server', 'Server')
  ON CONFLICT(path) DO NOTHING;
INSERT INTO registry_values(key, folded_name, name, type, data) VALUES
  ('software\quorvane\quorvane messaging server\server', 'synctimeout', 'SyncTimeout', 4, 30)
  ON CONFLICT(key, folded_name) DO UPDATE SET type = excluded.type, data = excluded.data;
COMMIT;
)");
  uint32_t timeout = 0;
  // `machine_` used the hive before the shell did and must still see what the shell committed.
  ASSERT_EQ(machine_.GetDword(key, u"SyncTimeout", &timeout), SystemError::kSuccess);
  EXPECT_EQ(timeout, 30u);
  std::vector<std::u16string> names;
  ASSERT_EQ(machine_.ListSubKeys(u"Software", &names), SystemError::kSuccess);
  EXPECT_EQ(names, std::vector<std::u16string>{u"Quorvane"}) << "the shell kept the old key";

  ASSERT_EQ(machine_.SetString(key, u"TraceFolderRelativePathDefault", u"\\..\\Logs"),
            SystemError::kSuccess);
  // The shell parts columns with a bar. The string shows as readable text with type 1, without its
  // closing zero, and the number shows in decimal. SQLite's own lower() folds ASCII letters only,
  // which is enough for this key.
  EXPECT_EQ(RunShell(hive, R"(SELECT name, type, data FROM registry_values
 WHERE key = lower('software\Quorvane\Quorvane Messaging Server\Server');
)"),
            "SyncTimeout|4|30\nTraceFolderRelativePathDefault|1|\\..\\Logs\n");
}

// Another connection to the hive file stands for another process.
void SetFromOutside(RegistryHive hive, const char* sql) {
  sqlite3* connection = nullptr;
  // A failed ASSERT leaves this helper only; the calling test is marked as failed but goes on.
  ASSERT_EQ(sqlite3_open(Registry::HivePath(hive).c_str(), &connection), SQLITE_OK);
  // Waits up to five seconds for a lock that another connection holds, instead of failing at once.
  sqlite3_busy_timeout(connection, 5000);
  EXPECT_EQ(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(connection);
}

TEST_F(RegistryTest, RecentReadsSeeThisProcessAtOnceAndOthersAfterTheirTime) {
  // With an hour to go, a new answer from this view within the test cannot come from time running
  // out; it must come from a write or a change of hive.
  const Registry recent(RegistryHive::kCurrentUser, std::chrono::hours(1));
  const Registry fresh(RegistryHive::kCurrentUser, std::chrono::milliseconds(0));
  constexpr char16_t kKey[] = u"Software\\Client";
  ASSERT_EQ(user_.CreateKey(kKey), SystemError::kSuccess);
  uint32_t number = 0;
  // Read while the value is missing, so that the absence itself could be remembered.
  EXPECT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kFileNotFound);
  // Written through another Registry object and in another spelling, and `recent` must notice all
  // the same.
  ASSERT_EQ(user_.SetDword(kKey, u"switch", 1), SystemError::kSuccess);
  ASSERT_EQ(recent.GetDword(kKey, u"SWITCH", &number), SystemError::kSuccess)
      << "a missing value is not kept past a write";
  EXPECT_EQ(number, 1u);

  // Goes around Registry, so nothing in this process learns of the change.
  SetFromOutside(RegistryHive::kCurrentUser,
                 "UPDATE registry_values SET data = 2 WHERE folded_name = 'switch'");
  ASSERT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  EXPECT_EQ(number, 1u) << "another process's change waits for the read's time to pass";
  ASSERT_EQ(fresh.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  EXPECT_EQ(number, 2u) << "a view without a time always asks the file";

  // Any write of this process, to any value, ends what was kept.
  ASSERT_EQ(user_.SetString(kKey, u"Other", u"x"), SystemError::kSuccess);
  // The write to "Other" ended the remembered 1, so this read goes to the file and finds the 2 set
  // from outside.
  ASSERT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  EXPECT_EQ(number, 2u);
  ASSERT_EQ(user_.DeleteValue(kKey, u"Switch"), SystemError::kSuccess);
  EXPECT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kFileNotFound);

  // Another home folder is another hive file.
  ASSERT_EQ(user_.SetDword(kKey, u"Switch", 3), SystemError::kSuccess);
  // Makes `recent` remember the 3 before the home changes.
  ASSERT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  {
    qv_test::TempHome other;
    // The remembered value belongs to the first home's hive and must not answer for this one.
    EXPECT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kFileNotFound);
  }
  ASSERT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  EXPECT_EQ(number, 3u);
}

TEST_F(RegistryTest, AForkedChildReadsTheFileInsteadOfItsParentsRecentReads) {
  const Registry recent(RegistryHive::kCurrentUser, std::chrono::hours(1));
  constexpr char16_t kKey[] = u"Software\\Client";
  ASSERT_EQ(user_.CreateKey(kKey), SystemError::kSuccess);
  ASSERT_EQ(user_.SetDword(kKey, u"Switch", 1), SystemError::kSuccess);
  uint32_t number = 0;
  // The parent now remembers 1, and the next call puts 2 into the file, so the number a reader
  // sees tells where it came from.
  ASSERT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  SetFromOutside(RegistryHive::kCurrentUser,
                 "UPDATE registry_values SET data = 2 WHERE folded_name = 'switch'");
  const pid_t child = ::fork();
  // The child reports through its exit code, as a failed check in its copy of the test would not
  // reach the parent. It gives 0 only if it read 2; the parent's remembered 1 would give 1.
  if (child == 0) {
    uint32_t seen = 0;
    ::_exit(recent.GetDword(kKey, u"Switch", &seen) == SystemError::kSuccess && seen == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(recent.GetDword(kKey, u"Switch", &number), SystemError::kSuccess);
  EXPECT_EQ(number, 1u) << "the parent still answers from its own read";
}

// Values typed in by hand may hold another kind of column than their type suggests.
TEST_F(RegistryTest, HandWrittenRowsOfAnyKindReadSafely) {
  // Creates the hive file and its tables as well as the key, all of which the INSERT below needs.
  ASSERT_EQ(user_.CreateKey(u"K"), SystemError::kSuccess);
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(Registry::HivePath(RegistryHive::kCurrentUser).c_str(), &connection),
            SQLITE_OK);
  // The statement names no columns, so the values follow the order of the table: key, folded name,
  // name, type, data. The last column clashes with the type before it, such as text under the
  // DWORD type 4 or a number under the string type 1.
  ASSERT_EQ(sqlite3_exec(connection,
                         "INSERT INTO registry_values VALUES"
                         " ('k', 'number text', 'Number Text', 4, '30'),"
                         " ('k', 'string number', 'String Number', 1, 5),"
                         " ('k', 'multi text', 'Multi Text', 7, 'one'),"
                         " ('k', 'null', 'Null', 1, NULL),"
                         " ('k', 'binary text', 'Binary Text', 3, 'ab'),"
                         " ('k', 'odd type', 'Odd Type', 99, 7),"
                         " ('k', 'negative', 'Negative', 4, -1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(connection);

  uint32_t number = 0;
  // The text '30' is read as the number 30.
  EXPECT_EQ(user_.GetDword(u"K", u"Number Text", &number), SystemError::kSuccess);
  EXPECT_EQ(number, 30u);
  EXPECT_EQ(user_.GetDword(u"K", u"Negative", &number), SystemError::kSuccess);
  // -1 keeps its low 32 bits, which are all ones.
  EXPECT_EQ(number, 0xFFFFFFFFu);
  std::u16string text;
  EXPECT_EQ(user_.GetString(u"K", u"String Number", &text), SystemError::kSuccess);
  EXPECT_EQ(text, u"5");
  EXPECT_EQ(user_.GetString(u"K", u"Null", &text), SystemError::kSuccess);
  // NULL counts as an empty string, not as a missing value, and the "5" from the read before is
  // cleared.
  EXPECT_EQ(text, u"");
  std::vector<std::u16string> texts;
  EXPECT_EQ(user_.GetMultiString(u"K", u"Multi Text", &texts), SystemError::kSuccess);
  // Text without closing zeros is taken as a list of one string.
  EXPECT_EQ(texts, std::vector<std::u16string>{u"one"});
  std::vector<uint8_t> bytes;
  EXPECT_EQ(user_.GetBinary(u"K", u"Binary Text", &bytes), SystemError::kSuccess);
  EXPECT_EQ(bytes, (Bytes{'a', 'b'}));
  RegistryValue value;
  EXPECT_EQ(user_.QueryValue(u"K", u"Odd Type", &value), SystemError::kSuccess);
  // A type number outside the known ones is passed on as it is.
  EXPECT_EQ(static_cast<uint32_t>(value.type), 99u);
  // The integer 7 comes out as its decimal text, the one byte '7', not as a binary number.
  EXPECT_EQ(value.data, Bytes{'7'});
}

TEST_F(RegistryTest, ConcurrentThreadsShareOneHive) {
  ASSERT_EQ(user_.CreateKey(u"Shared"), SystemError::kSuccess);
  constexpr int kThreads = 4;
  constexpr int kValuesEach = 50;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread has its own Registry object, so what they share lies behind the objects.
      const Registry registry(RegistryHive::kCurrentUser);
      for (int i = 0; i < kValuesEach; ++i) {
        // Builds the letter of the thread, then the ones digit, then the tens digit: thread 1 with
        // i = 37 gives "vb73". The names stay distinct as long as i is below 100.
        const std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                    std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                    std::u16string(1, static_cast<char16_t>(u'0' + i / 10));
        EXPECT_EQ(registry.SetDword(u"Shared", name, static_cast<uint32_t>(i)),
                  SystemError::kSuccess);
        uint32_t back = 0;
        EXPECT_EQ(registry.GetDword(u"Shared", name, &back), SystemError::kSuccess);
        EXPECT_EQ(back, static_cast<uint32_t>(i));
      }
    });
  }
  // All writers must be done before the values are counted.
  for (std::thread& thread : threads) thread.join();
  std::vector<RegistryValueInfo> values;
  ASSERT_EQ(user_.ListValues(u"Shared", &values), SystemError::kSuccess);
  // 4 threads with 50 values each make 200; a lost write or a name used twice would give fewer.
  EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kValuesEach));
}

}  // namespace
}  // namespace platform
