/*
 * Stands in for a database engine by answering statements from a queue of scripted steps.
 * Constructing a ScriptedDatabase registers a provider, and connections opened through it get a
 * ScriptedDriver, which records its calls in that object and takes its steps from there.
 */
#include "tests/lumtrail/db/scripted_driver.h"

#include <chrono>

#include "platform/database/com_error.h"
#include "platform/time/clock.h"

namespace lt_db_test {

using platform::database::ComError;
using platform::database::ResultCode;

namespace {
// Drivers find their script through this pointer, so a ScriptedDatabase must exist while they open
// or execute, and only one at a time.
ScriptedDatabase* current = nullptr;
}  // namespace

// Only alive_ belongs to the session. A renewed driver starts alive, while the script and the
// counters carry on.
class ScriptedDriver : public platform::database::Driver {
 public:
  ScriptedDriver() {
    // Counted before the possible failure, so failed opens are included.
    ++current->opens;
    if (current->fail_opens > 0) {
      --current->fail_opens;
      throw ComError(ResultCode::kUnspecifiedError, {-100, u"cannot connect"});
    }
  }

  platform::database::Engine GetEngine() const override {
    return platform::database::Engine::kSqlite;
  }

  platform::database::ResultSet Execute(const std::string& sql,
                                        std::span<const platform::database::Variant>,
                                        const platform::database::StatementHints&) override {
    // A lost session neither records the statement nor uses up a step.
    if (!alive_) {
      throw ComError(ResultCode::kUnspecifiedError,
                     {platform::database::kLostConnectionNativeError, u"session gone"});
    }
    current->statements.push_back(sql);
    // An empty script means success with an empty result.
    if (current->steps_.empty()) return {};
    ScriptStep step = std::move(current->steps_.front());
    current->steps_.pop_front();
    if (step.advance_ms != 0) {
      platform::CurrentClock().Sleep(std::chrono::milliseconds(step.advance_ms));
    }
    // Set before the throw below, so one step can both fail and end the session.
    if (step.lose_session) alive_ = false;
    if (step.native_error != 0) {
      throw ComError(ResultCode::kUnspecifiedError, {step.native_error, u"scripted failure"});
    }
    return step.result;
  }

  int64_t NextIdentity(const std::string&) override { return 1; }
  void Begin() override { ++current->begins; }
  void Commit() override {}
  void Rollback() override { ++current->rollbacks; }
  bool IsAlive() const override { return alive_; }

 private:
  bool alive_ = true;
};

ScriptedDatabase::ScriptedDatabase() {
  current = this;
  platform::database::RegisterProvider(
      u"Scripted",
      [](const platform::database::ConnectionSettings&, const platform::database::OpenOptions&) {
        return std::unique_ptr<platform::database::Driver>(new ScriptedDriver());
      });
}

ScriptedDatabase::~ScriptedDatabase() {
  // Unregistering first means no new driver can be made once the pointer is null.
  platform::database::UnregisterProvider(u"Scripted");
  current = nullptr;
}

void ScriptedDatabase::FailWith(int native_error, int times, bool lose_session) {
  for (int i = 0; i < times; ++i) {
    ScriptStep step;
    step.native_error = native_error;
    step.lose_session = lose_session;
    Add(step);
  }
}

}  // namespace lt_db_test
