// The mixed workload in a child process on a real file, killed with SIGKILL at a random point.
// The child reports each acknowledged commit through a pipe; reopened, the database holds the
// last one reported or the next, and its full validation passes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "quorvane/zmprov.h"
#include "tests/support/temp_home.h"
#include "tests/zmprov/api/sweep/sweep_workload.h"
#include "zmprov/api/runtime/engine_manager.h"

namespace zm_test {
namespace {

constexpr int kSeeds = 12;
constexpr int kTransactions = 40;
// Each round's plan, target and delay come from the seed, kSeedBase + s, so a message naming seed
// 7103 means the round with s = 3. The exact point of the kill still depends on scheduling.
constexpr uint32_t kSeedBase = 7100;
constexpr int kMaxDelayMicroseconds = 3000;
constexpr int kChildFailed = 3;

// Runs in the child: never returns.
[[noreturn]] void RunChild(const std::u16string& text, const WorkPlan& plan, int pipe) {
  if (!zm::runtime::EngineInitialised()) zm::runtime::EngineInit();
  int32_t code = 1;
  ZMConnection* connection = OpenConnection(text, code);
  if (connection == nullptr) _exit(kChildFailed);
  // The callback runs after the commit has returned, so a reported number is never ahead of the
  // database. A kill between the commit and the write leaves the report one behind.
  const RunOutcome outcome = RunWorkPlan(connection, plan, [pipe](size_t acknowledged) {
    const uint32_t value = static_cast<uint32_t>(acknowledged);
    if (write(pipe, &value, sizeof(value)) != sizeof(value)) _exit(kChildFailed);
  });
  ZMNativeConnClose(connection, &code, nullptr);
  // _exit skips the exit handlers and static destructors that the fork copied from the parent test
  // process.
  _exit(outcome.failed_step == SIZE_MAX ? 0 : kChildFailed);
}

// Reads acknowledgements until `until` have come or the pipe ends; returns the last one.
uint32_t ReadAcknowledged(int pipe, uint32_t until, bool& ended) {
  uint32_t last = 0;
  ended = false;
  while (last < until) {
    uint32_t value = 0;
    // Read gives 0 once no write end is open and the pipe is empty. A short or failed read ends
    // the loop the same way, and `last` keeps the newest complete value.
    if (read(pipe, &value, sizeof(value)) != sizeof(value)) {
      ended = true;
      break;
    }
    last = value;
  }
  return last;
}

class KillSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zm::runtime::EngineInitialised()) {
      ASSERT_TRUE(zm::runtime::EngineInit());
      started_engine_ = true;
    }
  }
  void TearDown() override {
    if (started_engine_) zm::runtime::EngineFini();
  }

  qv_test::TempHome home_;
  bool started_engine_ = false;
};

TEST_F(KillSweepTest, KilledWorkloadKeepsAcknowledgedCommits) {
  for (int s = 0; s < kSeeds; ++s) {
    const uint32_t seed = kSeedBase + static_cast<uint32_t>(s);
    const WorkPlan plan = MakeWorkPlan(seed, kTransactions);
    const std::string name = "k" + std::to_string(s) + ".zdb";
    // Even rounds use a plain database and odd rounds one with a key, so both kinds are killed.
    const std::string options = s % 2 == 0 ? "" : "DBKEY=kill key;";
    const std::u16string text = Utf16("DBF=" + home_.File(name).string() + ";" + options);
    int32_t code = 1;
    char16_t error[ZM_ERROR_TEXT_CHARS] = {};
    ASSERT_EQ(ZMNativeDBMgrCreateDatabase(text.c_str(), nullptr, &code, error), 1) << code;

    std::mt19937 random(seed);
    // The commits vector has one entry more than there are commits, so the target lies between 1
    // and the plan's last commit. The six schema commits keep the divisor above zero.
    const uint32_t target = 1 + static_cast<uint32_t>(random() % (plan.commits.size() - 1));
    const auto delay = std::chrono::microseconds(random() % kMaxDelayMicroseconds);
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipes[0]);
      RunChild(text, plan, pipes[1]);
    }
    // The parent must drop its copy of the write end, or the later read up to UINT32_MAX would
    // wait for ever after the child is gone.
    close(pipes[1]);
    bool ended = false;
    uint32_t acknowledged = ReadAcknowledged(pipes[0], target, ended);
    if (!ended) std::this_thread::sleep_for(delay);
    // A child that has already exited keeps its process id until waitpid, so the signal cannot
    // reach another process.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Acknowledgements written before the kill are still in the pipe.
    acknowledged = std::max(acknowledged, ReadAcknowledged(pipes[0], UINT32_MAX, ended));
    close(pipes[0]);
    // The child may finish the plan before the signal arrives; then its exit code tells whether
    // its steps succeeded.
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "seed " << seed << ": the child's workload failed";
    }

    ZMConnection* connection = OpenConnection(text, code);
    ASSERT_NE(connection, nullptr) << "seed " << seed << ": reopen " << code;
    DatabaseModel state;
    std::string read_error;
    EXPECT_TRUE(ReadDatabase(connection, state, read_error)) << read_error;
    RunOutcome outcome;
    outcome.acknowledged = acknowledged;
    outcome.commit_in_doubt = true;  // The next commit may have finished before its report.
    bool matched = false;
    // With 7 acknowledged commits, the database must equal commits[7] or commits[8].
    for (const DatabaseModel* allowed : AllowedStates(plan, outcome)) {
      matched = matched || state == *allowed;
    }
    EXPECT_TRUE(matched) << "seed " << seed << ": after " << acknowledged << " commits found\n"
                         << Describe(state) << "expected\n"
                         << Describe(plan.commits[acknowledged]);
    EXPECT_EQ(ZMNativeConnValidateDatabase(connection, 1, nullptr), 1)
        << "seed " << seed << ": validation " << ZMNativeConnGetErrorCode(connection);
    ZMNativeConnClose(connection, &code, nullptr);
  }
}

}  // namespace
}  // namespace zm_test
