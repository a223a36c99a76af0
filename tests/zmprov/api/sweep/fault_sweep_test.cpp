// A power cut, and a failed write, at every changing file operation of a mixed workload, plain
// and encrypted, on an in-memory file system. Reopened, the database holds exactly the last
// acknowledged commit (or the one that was running), and its full validation passes.
//
// The sweep takes every STRIDE-th operation (ZM_SWEEP_STRIDE, default a stride that keeps it
// short); ZM_SWEEP_STRIDE=1 runs all of them. ZM_SWEEP_SEED gives the workload another seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "quorvane/zmprov.h"
#include "tests/support/fake_file_system.h"
#include "tests/zmprov/api/sweep/sweep_workload.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/engine/os/store_file.h"

namespace zm_test {
namespace {

constexpr const char* kPath = "/sweep/s.zdb";
constexpr uint32_t kSeed = 20240229;
constexpr int kTransactions = 24;
constexpr uint64_t kDefaultStride = 3;

enum class Fault { kPowerCut, kWriteError };

struct Variant {
  const char* name;
  const char* options;  // Added to the connection string.
};
constexpr Variant kPlain{"plain", ""};
constexpr Variant kEncrypted{"encrypted", "DBKEY=sweep key;"};

uint64_t Setting(const char* name, uint64_t otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : otherwise;
}

uint64_t Stride() { return std::max<uint64_t>(Setting("ZM_SWEEP_STRIDE", kDefaultStride), 1); }

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zm::runtime::EngineInitialised()) {
      ASSERT_TRUE(zm::runtime::EngineInit());
      started_engine_ = true;
    }
    zm::SetStoreFileRetryWait([] {});
    plan_ = MakeWorkPlan(static_cast<uint32_t>(Setting("ZM_SWEEP_SEED", kSeed)), kTransactions);
  }
  void TearDown() override {
    zm::SetEngineFileSystem(nullptr);
    zm::SetStoreFileRetryWait(nullptr);
    if (started_engine_) zm::runtime::EngineFini();
  }

  std::u16string Text(const Variant& variant) {
    return Utf16(std::string("DBF=") + kPath + ";" + variant.options);
  }

  ZMConnection* Connect(const Variant& variant, int32_t& code) {
    return OpenConnection(Text(variant), code);
  }

  // A fresh file system with a new, empty database on it.
  void Fresh(const Variant& variant) {
    fs_ = std::make_unique<qv_test::FakeFileSystem>();
    zm::SetEngineFileSystem(fs_.get());
    int32_t code = 1;
    char16_t error[ZM_ERROR_TEXT_CHARS] = {};
    ASSERT_EQ(ZMNativeDBMgrCreateDatabase(Text(variant).c_str(), nullptr, &code, error), 1) << code;
  }

  // Runs the plan with the fault after `at` further changing operations; returns how far the
  // workload got. Leaves the database stopped.
  RunOutcome RunWithFault(const Variant& variant, Fault fault, uint64_t at) {
    int32_t code = 1;
    ZMConnection* connection = Connect(variant, code);
    EXPECT_NE(connection, nullptr) << code;
    if (connection == nullptr) return {};
    if (fault == Fault::kPowerCut) {
      fs_->FailAfter(at);
    } else {
      fs_->FailAfter(at, platform::SystemError::kIoDevice, false, 1);
    }
    const RunOutcome outcome = RunWorkPlan(connection, plan_);
    ZMNativeConnClose(connection, &code, nullptr);
    if (fault == Fault::kPowerCut) {
      // Of what had not reached the disk, some writes land and some do not.
      std::mt19937 random(static_cast<uint32_t>(at));
      const uint64_t mode = at % 3;
      fs_->PowerCut([&](uint64_t) { return mode == 1 || (mode == 2 && random() % 2 == 0); });
    } else {
      fs_->StopFailing();
    }
    return outcome;
  }

  // Reopens and checks the state and the validation.
  void Check(const Variant& variant, const RunOutcome& outcome, const std::string& where) {
    int32_t code = 1;
    ZMConnection* connection = Connect(variant, code);
    ASSERT_NE(connection, nullptr) << where << ": reopen " << code;
    DatabaseModel state;
    std::string error;
    EXPECT_TRUE(ReadDatabase(connection, state, error)) << where << ": " << error;
    bool matched = false;
    for (const DatabaseModel* allowed : AllowedStates(plan_, outcome)) {
      matched = matched || state == *allowed;
    }
    EXPECT_TRUE(matched) << where << ": after " << outcome.acknowledged << " commits (step "
                         << outcome.failed_step << ", code " << outcome.code << ") found\n"
                         << Describe(state) << "expected\n"
                         << Describe(plan_.commits[outcome.acknowledged]);
    EXPECT_EQ(ZMNativeConnValidateDatabase(connection, 1, nullptr), 1)
        << where << ": validation " << ZMNativeConnGetErrorCode(connection);
    ZMNativeConnClose(connection, &code, nullptr);
  }

  void Sweep(const Variant& variant, Fault fault) {
    // A run without faults counts the operations and checks the whole workload.
    Fresh(variant);
    const uint64_t before = fs_->ChangeCount();
    const RunOutcome clean = RunWithFault(variant, fault, UINT64_MAX / 2);
    ASSERT_EQ(clean.failed_step, SIZE_MAX) << "step " << clean.failed_step << " " << clean.code;
    const uint64_t operations = fs_->ChangeCount() - before;
    Check(variant, clean, "clean run");
    ASSERT_GT(operations, 100u);
    const uint64_t stride = Stride();
    for (uint64_t at = 0; at < operations; at += stride) {
      Fresh(variant);
      const RunOutcome outcome = RunWithFault(variant, fault, at);
      Check(variant, outcome, std::string(variant.name) + " fault at " + std::to_string(at));
      if (HasFatalFailure()) return;
    }
  }

  bool started_engine_ = false;
  WorkPlan plan_;
  std::unique_ptr<qv_test::FakeFileSystem> fs_;
};

TEST_F(FaultSweepTest, PowerCutAtEveryWriteKeepsAcknowledgedCommits) {
  Sweep(kPlain, Fault::kPowerCut);
  Sweep(kEncrypted, Fault::kPowerCut);
}

TEST_F(FaultSweepTest, WriteErrorAtEveryWriteKeepsAcknowledgedCommits) {
  Sweep(kPlain, Fault::kWriteError);
  Sweep(kEncrypted, Fault::kWriteError);
}

// The encrypted variant is worth sweeping only when the file really is encrypted.
TEST_F(FaultSweepTest, EncryptedWorkloadLeavesNoPlainTextInTheFile) {
  for (const Variant& variant : {kPlain, kEncrypted}) {
    Fresh(variant);
    RunWithFault(variant, Fault::kWriteError, UINT64_MAX / 2);
    const std::vector<std::byte>& bytes = fs_->Bytes(kPath);
    const std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(file.find("item_name") == std::string::npos, variant.options[0] != '\0')
        << variant.name;
  }
}

}  // namespace
}  // namespace zm_test
