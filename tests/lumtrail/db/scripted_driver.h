#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/database/driver.h"

namespace lt_db_test {

// A database that does what the test scripts: each statement takes the next step, or succeeds
// with an empty result when none is left. Opened with "Provider=Scripted". One script per test
// (install a ScriptedDatabase on the stack).
struct ScriptStep {
  int native_error = 0;       // 0: the statement succeeds
  bool lose_session = false;  // the session is gone afterwards
  int advance_ms = 0;         // time the statement takes on the test's manual clock
  platform::database::ResultSet result;
};

class ScriptedDatabase {
 public:
  ScriptedDatabase();
  ~ScriptedDatabase();

  void Add(ScriptStep step) { steps_.push_back(std::move(step)); }
  void FailWith(int native_error, int times, bool lose_session = false);

  std::vector<std::string> statements;  // in the order they ran
  int opens = 0;
  int begins = 0;
  int rollbacks = 0;
  int fail_opens = 0;  // opens still to refuse

 private:
  friend class ScriptedDriver;
  std::deque<ScriptStep> steps_;
};

// The connection string of the scripted provider.
inline constexpr char16_t kScriptedConnectionString[] = u"Provider=Scripted;Data Source=x";

}  // namespace lt_db_test
