#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/zmprov/engine/txn/txn_fixture.h"

namespace zm {
namespace {

constexpr uint8_t kConnections = 4;
constexpr int32_t kKeys = 48;
constexpr int kOpsPerThread = 250;
constexpr int kPhases = 6;
constexpr int32_t kNotFound = 100;
constexpr int32_t kDuplicate = -193;
constexpr int32_t kRowChanged = -208;

// Several connections, each on its own thread, insert, update, delete, read, commit and roll
// back at random on one table, against a model: the committed rows and each connection's
// uncommitted changes. A change conflicts exactly when another connection holds a change of the
// same key. Between phases the database is stopped cleanly or "crashes" (the file as it stood,
// with transactions open), and every index must then agree with the committed model.
class ConcurrentModelTest : public TxnFixture {
 protected:
  using Changes = std::map<int32_t, std::optional<std::string>>;

  std::optional<std::string> View(uint8_t c, int32_t key) {
    auto own = pending_[c].find(key);
    if (own != pending_[c].end()) return own->second;
    auto committed = committed_.find(key);
    if (committed == committed_.end()) return std::nullopt;
    return committed->second;
  }
  bool HeldByOther(uint8_t c, int32_t key) {
    for (uint8_t d = 0; d < kConnections; ++d) {
      if (d != c && pending_[d].count(key) != 0) return true;
    }
    return false;
  }

  // One operation of connection c, inside the engine lock.
  void Step(uint8_t c, std::mt19937& random) {
    const int32_t key = static_cast<int32_t>(random() % kKeys) + 1;
    const auto pick = static_cast<uint32_t>(random() % 20);
    const std::optional<std::string> view = View(c, key);
    const bool held = HeldByOther(c, key);
    if (held) ++conflicts_;
    if (pick < 5) {
      const std::string name = "n" + std::to_string(++serial_);
      const int32_t expected = (view || held) ? kDuplicate : kOk;
      ASSERT_EQ(Insert(key, name.c_str()), expected) << int{c} << " insert " << key;
      if (expected == kOk) pending_[c][key] = name;
    } else if (pick < 10) {
      const std::string name = "u" + std::to_string(++serial_);
      const int32_t expected = !view ? kNotFound : (held ? kRowChanged : kOk);
      ASSERT_EQ(Update(key, name.c_str()), expected) << int{c} << " update " << key;
      if (expected == kOk) pending_[c][key] = name;
    } else if (pick < 14) {
      const int32_t expected = !view ? kNotFound : (held ? kRowChanged : kOk);
      ASSERT_EQ(Delete(key), expected) << int{c} << " delete " << key;
      if (expected == kOk) pending_[c][key] = std::nullopt;
    } else if (pick < 17) {
      ASSERT_EQ(Read(key), view) << int{c} << " read " << key;
    } else if (pick < 19) {
      ASSERT_EQ(Commit(), kOk) << int{c} << " commit";
      Apply(c);
    } else {
      Rollback();
      pending_[c].clear();
    }
  }
  void Apply(uint8_t c) {
    for (const auto& [key, value] : pending_[c]) {
      if (value) {
        committed_[key] = *value;
      } else {
        committed_.erase(key);
      }
    }
    pending_[c].clear();
  }

  void RunPhase(int phase) {
    std::vector<std::thread> threads;
    for (uint8_t c = 0; c < kConnections; ++c) {
      threads.emplace_back([this, c, phase] {
        SQLCA own;
        InitSqlca(own);
        std::mt19937 random(static_cast<uint32_t>(phase * 31 + c));
        for (int i = 0; i < kOpsPerThread && !failed_; ++i) {
          EngineLockGuard lock(own);
          db_->Select();
          engine_context.connection_number = c;
          db_->connections[c].owner = &own;
          db_->connections[c].commit_mode = kCommitFlushAlways;
          Step(c, random);
          if (::testing::Test::HasFatalFailure()) failed_ = true;
          engine_context.connection_number = kNoConnectionNumber;
        }
      });
    }
    // The threads take the engine lock in turn; this thread gives it up meanwhile.
    LeaveEngineLock();
    for (std::thread& thread : threads) thread.join();
    EnterEngineLock(sqlca_);
    db_->Select();
  }

  // Ends the phase: a clean stop after every connection committed or rolled back, or a crash
  // that keeps the file as the last flush left it.
  void Reopen(bool crash, std::mt19937& random) {
    if (crash) {
      const std::vector<std::byte> copy = CopyFile();
      for (auto& changes : pending_) changes.clear();
      db_->Stop();
      RestoreFile(copy);
      ASSERT_TRUE(StartDatabase(false)) << Code();
      EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRecoveredAfterCrash));
    } else {
      for (uint8_t c = 0; c < kConnections; ++c) {
        Connect(c);
        if (random() % 2 == 0) {
          ASSERT_EQ(Commit(), kOk);
          Apply(c);
        } else {
          Rollback();
          pending_[c].clear();
        }
      }
      ASSERT_TRUE(StartDatabase(false)) << Code();
      EXPECT_EQ(Code(), kOk);
    }
    ClearError();
    Connect(0);
  }

  void Validate() {
    std::vector<int32_t> keys;
    for (const auto& [key, value] : committed_) keys.push_back(key);
    EXPECT_EQ(IdsByIndex(0, 0), keys);
    std::vector<int32_t> by_name = IdsByIndex(0, 1);
    std::sort(by_name.begin(), by_name.end());
    EXPECT_EQ(by_name, keys);
    for (const auto& [key, value] : committed_) EXPECT_EQ(Read(key), value) << key;
    TableDefinition& table = T();
    const uint32_t rows = table.Directory().CountEntries();
    EXPECT_EQ(rows, committed_.size());
    for (IndexDefinition& index : table.indexes) {
      std::string problem;
      EXPECT_TRUE(index.tree->CheckStructure(&problem)) << index.name << ": " << problem;
      EXPECT_TRUE(ValidateIndex(*index.tree, rows, [](int32_t, int32_t, uint32_t) {}))
          << index.name;
    }
  }

  std::map<int32_t, std::string> committed_;
  std::array<Changes, kConnections> pending_;
  uint64_t serial_ = 0;
  uint64_t conflicts_ = 0;
  std::atomic<bool> failed_{false};
};

TEST_F(ConcurrentModelTest, RandomTransactionsMatchTheModelAcrossReopeningsAndCrashes) {
  std::mt19937 random(7);
  for (int phase = 0; phase < kPhases; ++phase) {
    RunPhase(phase);
    ASSERT_FALSE(failed_) << "phase " << phase;
    ASSERT_NO_FATAL_FAILURE(Reopen(phase % 2 == 1, random));
    ASSERT_NO_FATAL_FAILURE(Validate()) << "phase " << phase;
  }
  EXPECT_GT(committed_.size(), 0u);
  // The random walk did meet other connections' changes.
  EXPECT_GT(conflicts_, 100u);
}

}  // namespace
}  // namespace zm
