#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "tests/zmprov/engine/storage/storage_fixture.h"

namespace zm {
namespace {

// Logical page -> the stamp its bytes after the header hold.
using Model = std::map<uint32_t, uint8_t>;

constexpr uint16_t kPageSize = 1024;  // 127 pages per map page: the sweep spans two.
constexpr uint16_t kDataKind = 0x2000;
constexpr int kInitialPages = 200;

class PowerCutTest : public StorageFixture {
 protected:
  void Stamp(uint32_t page, uint8_t stamp, Model& model) {
    PagePin pin;
    ASSERT_TRUE(storage_->FetchPage(page, true, pin));
    std::memset(pin.buffer + 16, stamp, kPageSize - 16);
    storage_->UnpinPage(pin);
    model[page] = stamp;
  }
  void Add(uint8_t stamp, Model& model) {
    PagePin pin;
    const uint32_t page = storage_->NewPage(0, 1, kDataKind, &pin);
    ASSERT_NE(page, kNoPage);
    std::memset(pin.buffer + 16, stamp, kPageSize - 16);
    storage_->UnpinPage(pin);
    model[page] = stamp;
  }

  // Session one: state A at its first checkpoint, then idle checkpoints, then the changes of
  // state B, not yet checkpointed.
  void Build(int idle, Model& a, Model& b) {
    ASSERT_TRUE(Create(Options(kPageSize)));
    for (int i = 0; i < kInitialPages; ++i) Add(1, a);
    ASSERT_TRUE(storage_->Checkpoint());
    for (int i = 0; i < idle; ++i) ASSERT_TRUE(storage_->Checkpoint());
    b = a;
    for (uint32_t p = 150; p < 200; ++p) Stamp(p, 2, b);
    for (uint32_t p = 10; p < 20; ++p) {
      storage_->FreePage(p);
      b.erase(p);
    }
    for (int i = 0; i < 20; ++i) Add(3, b);
  }

  // The state the reopened file holds.
  Model Read() {
    Model out;
    PageMap& map = storage_->Map();
    for (uint32_t p = map.NextAllocatedPage(1); p != kNoPage; p = map.NextAllocatedPage(p + 1)) {
      PagePin pin;
      EXPECT_TRUE(storage_->FetchPage(p, false, pin)) << p;
      if (!pin.pinned()) return {};
      const uint8_t stamp = static_cast<uint8_t>(pin.buffer[16]);
      for (size_t i = 16; i < kPageSize; ++i) {
        if (pin.buffer[i] != std::byte{stamp}) ADD_FAILURE() << "torn page " << p;
      }
      out[p] = stamp;
      storage_->UnpinPage(pin);
    }
    return out;
  }

  // Reopens, checks the state is one of the two, checkpoints again without changes, cuts the
  // power and checks that the state stayed.
  void ExpectOneOf(const Model& a, const Model& b, const std::string& where, Model* seen,
                   const Model* also = nullptr) {
    ASSERT_TRUE(Reopen(Options(kPageSize))) << where << " " << sqlca_.sqlcode;
    EXPECT_TRUE(storage_->WasLeftOpen()) << where;
    EXPECT_TRUE(storage_->Map().Check()) << where;
    const Model first = Read();
    ASSERT_TRUE(first == a || first == b || (also != nullptr && first == *also)) << where;
    ASSERT_TRUE(storage_->Checkpoint()) << where;
    storage_.reset();
    fs_.PowerCut([](uint64_t) { return false; });
    ASSERT_TRUE(Reopen(Options(kPageSize))) << where;
    ASSERT_TRUE(Read() == first) << where;
    if (seen != nullptr) *seen = first;
  }

  uint64_t CheckpointOps(int idle) {
    Model a, b;
    Build(idle, a, b);
    const uint64_t before = fs_.ChangeCount();
    EXPECT_TRUE(storage_->Checkpoint());
    const uint64_t n = fs_.ChangeCount() - before;
    NewSession();
    fs_ = qv_test::FakeFileSystem{};
    return n;
  }
};

// Subsets of unflushed changes that a power cut keeps.
std::vector<std::function<bool(uint64_t)>> KeepRules(uint32_t seed) {
  auto rng = std::make_shared<std::mt19937>(seed);
  return {
      [](uint64_t) { return true; },
      [](uint64_t) { return false; },
      [](uint64_t s) { return s % 2 == 0; },
      [rng](uint64_t) { return (*rng)() % 3 != 0; },
  };
}

TEST_F(PowerCutTest, CheckpointCutAtAnyStepReopensAtOldOrNewState) {
  for (int idle = 0; idle <= 2; ++idle) {
    const uint64_t ops = CheckpointOps(idle);
    ASSERT_GT(ops, 10u);
    for (uint64_t cut = 0; cut <= ops; ++cut) {
      const auto rules = KeepRules(static_cast<uint32_t>(cut * 7 + idle));
      for (size_t r = 0; r < rules.size(); ++r) {
        const std::string where = "idle " + std::to_string(idle) + " cut " + std::to_string(cut) +
                                  " rule " + std::to_string(r);
        Model a, b;
        Build(idle, a, b);
        fs_.FailAfter(cut);
        const bool done = storage_->Checkpoint();
        EXPECT_EQ(done, cut == ops) << where;
        storage_.reset();
        fs_.PowerCut(rules[r]);
        Model seen;
        ExpectOneOf(a, b, where, &seen);
        if (cut == ops) {
          EXPECT_TRUE(seen == b) << where;
        }
        if (HasFatalFailure()) return;
        NewSession();
        fs_ = qv_test::FakeFileSystem{};
      }
    }
  }
}

TEST_F(PowerCutTest, KilledSessionThenPowerLossInTheNext) {
  const uint64_t ops = CheckpointOps(1);
  for (uint64_t cut = 0; cut <= ops; cut += 3) {
    for (uint64_t second = 0; second < 40; second += 7) {
      const std::string where = "cut " + std::to_string(cut) + " second " + std::to_string(second);
      Model a, b;
      Build(1, a, b);
      fs_.FailAfter(cut);
      storage_->Checkpoint();
      storage_.reset();
      fs_.ProcessDeath();
      // The next session finds the killed one's writes, not yet durable.
      ASSERT_TRUE(Reopen(Options(kPageSize))) << where;
      const Model s1 = Read();
      ASSERT_TRUE(s1 == a || s1 == b) << where;
      Model c = s1;
      for (uint32_t p = 1; p < 6; ++p) Stamp(p, 4, c);
      fs_.FailAfter(second);
      storage_->Checkpoint();
      storage_.reset();
      std::mt19937 rng(static_cast<uint32_t>(cut * 100 + second));
      fs_.PowerCut([&](uint64_t) { return rng() % 2 == 0; });
      // The killed session's last checkpoint was never durable: until the next session's
      // first flush it may still be lost, which leaves the state before it.
      ExpectOneOf(s1, c, where, nullptr, &a);
      if (HasFatalFailure()) return;
      NewSession();
      fs_ = qv_test::FakeFileSystem{};
    }
  }
}

TEST_F(PowerCutTest, SessionThatOnlyReadsChangesNoByte) {
  Model a, b;
  Build(0, a, b);
  ASSERT_TRUE(storage_->Checkpoint());
  storage_->Close(false, false);
  NewSession();
  const std::vector<std::byte> before = fs_.Bytes(kPath);
  const uint64_t changes = fs_.ChangeCount();
  ASSERT_TRUE(Reopen(Options(kPageSize)));
  EXPECT_TRUE(Read() == b);
  storage_->Close(false, false);
  EXPECT_EQ(fs_.ChangeCount(), changes);
  EXPECT_EQ(fs_.Bytes(kPath), before);
}

TEST_F(PowerCutTest, FailedCheckpointWritesNothingMore) {
  Model a, b;
  Build(0, a, b);
  fs_.FailAfter(5, platform::SystemError::kDiskFull);
  EXPECT_FALSE(storage_->Checkpoint());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  fs_.StopFailing();
  const uint64_t changes = fs_.ChangeCount();
  // Every later operation reports the failure and touches nothing.
  ResetSqlcaStatus(sqlca_);
  engine_context.error_pending = false;
  ReraiseDatabaseFailure();
  EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
  EXPECT_EQ(storage_->NewPage(0, 1, kDataKind), kNoPage);
  storage_->Close(false, true);
  EXPECT_EQ(fs_.ChangeCount(), changes);
}

}  // namespace
}  // namespace zm
