/*
 * Calls built-in functions directly by opcode, without parsing or binding a statement. Small
 * helpers build arguments with a value and a NULL flag; EvalCall turns them into the pointer
 * arrays a BuiltinCall needs and evaluates it. CallTest supplies the SQLCA, engine lock and
 * database settings around each test and returns the result with typed readers. After an expected
 * error a test calls ClearError before going on.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/engine/value/value_ref.h"
#include "zmprov/query/functions/builtin_call.h"

namespace zm::test {

// One argument of a call: its value and NULL flag.
struct Arg {
  // Shared, so copies of an Arg refer to the same value; the NULL flag is separate in each copy.
  std::shared_ptr<DataValue> value;
  bool null = false;
};

inline Arg Text(const std::string& s, uint16_t width = 200) {
  Arg a{std::make_shared<DataValue>(SqlType::kVarchar, width)};
  // The length is passed along, so text may contain zero bytes.
  a.value->SetTextN(s.data(), static_cast<uint32_t>(s.size()));
  return a;
}
inline Arg Binary(const std::string& s) {
  Arg a{std::make_shared<DataValue>(SqlType::kBinary, 200)};
  a.value->SetBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return a;
}
inline Arg Int(int32_t v) {
  Arg a{std::make_shared<DataValue>(SqlType::kInteger, 0)};
  a.value->Store<int32_t>(v);
  return a;
}
inline Arg Small(int16_t v) {
  Arg a{std::make_shared<DataValue>(SqlType::kSmallint, 0)};
  a.value->Store<int16_t>(v);
  return a;
}
inline Arg Dbl(double v) {
  Arg a{std::make_shared<DataValue>(SqlType::kDouble, 0)};
  a.value->Store<double>(v);
  return a;
}
inline Arg Null(SqlType type = SqlType::kInteger) {
  Arg a{std::make_shared<DataValue>(type, 20)};
  // The value is zeroed as well as flagged, so its content is defined even if a function reads it
  // despite the flag.
  a.value->SetZero();
  a.null = true;
  return a;
}
inline StoredTimestamp Stamp(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  DateTimeParts p;
  p.year = static_cast<uint16_t>(y);
  // DateTimeParts counts months from 0: Stamp(2015, 3, 7) stores month 2. Callers pass the usual 1
  // to 12.
  p.month = static_cast<uint8_t>(m - 1);
  p.day = static_cast<uint8_t>(d);
  p.hour = static_cast<uint8_t>(h);
  p.minute = static_cast<uint8_t>(mi);
  p.second = static_cast<uint8_t>(s);
  p.microsecond = static_cast<uint32_t>(us);
  StoredTimestamp t;
  // An invalid date marks the test as failed but does not stop it, since the ASSERT forms cannot
  // be used in a function that returns a value.
  EXPECT_TRUE(TimestampFromParts(p, t));
  return t;
}
inline Arg Ts(const StoredTimestamp& t, SqlType type = SqlType::kTimestamp) {
  Arg a{std::make_shared<DataValue>(type, 0)};
  a.value->SetStoredTimestamp(t);
  return a;
}
inline Arg Ts(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return Ts(Stamp(y, m, d, h, mi, s, us));
}

// Runs one bound call as the evaluator would: the arguments' slots and NULL flags, and the
// result's. False when an error is pending.
inline bool EvalCall(uint8_t opcode, uint16_t width, std::vector<Arg>& args, DataValue& result,
                     bool& result_null) {
  // These arrays point into args, flags included, so args must not be resized or destroyed before
  // the call returns.
  std::vector<ValueRef*> values;
  std::vector<const bool*> nulls;
  for (Arg& a : args) {
    values.push_back(a.value.get());
    nulls.push_back(&a.null);
  }
  BuiltinCall call;
  call.opcode = opcode;
  call.width = width;
  call.result = &result;
  call.result_null = &result_null;
  call.args = values;
  call.arg_nulls = nulls;
  return DsEvalBuiltin(call);
}

// Runs one bound call as the evaluator would, on its own SQLCA.
class CallTest : public ::testing::Test {
 protected:
  // The SQLCA is initialised before it is handed to the engine lock, and TearDown undoes the steps
  // in reverse order.
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    SetCurrentDatabaseSettings(&settings_);
  }
  void TearDown() override {
    SetCurrentDatabaseSettings(nullptr);
    LeaveEngineLock();
  }
  // Clears both places an error is kept, the pending error and the status in the SQLCA. Otherwise
  // Code could still show the old error at the next check.
  void ClearError() {
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
  }
  int32_t Code() const { return sqlca_.sqlcode; }

  // Result of the last call.
  struct Result {
    std::shared_ptr<DataValue> value;
    // Starts as NULL, so a function that returns a value must clear the flag itself.
    bool null = true;
    bool ok = true;
    std::string Str() const {
      // Uses the stored length and does not stop at a zero byte.
      return std::string(reinterpret_cast<const char*>(value->Bytes()), value->StoredLength());
    }
    int32_t I() const { return value->Load<int32_t>(); }
    int16_t S() const { return value->Load<int16_t>(); }
    int64_t B() const { return value->Load<int64_t>(); }
    double D() const { return value->Load<double>(); }
    StoredTimestamp T() const { return value->GetStoredTimestamp(); }
  };

  Result Run(uint8_t opcode, SqlType type, uint16_t width, std::vector<Arg> args) {
    Result r;
    r.value = std::make_shared<DataValue>(type, width);
    r.value->SetZero();
    return Step(opcode, width, args, r);
  }
  // Runs a call into an existing result (aggregate steps).
  Result& Step(uint8_t opcode, uint16_t width, std::vector<Arg>& args, Result& r) {
    // The value and flag of r are kept from one call to the next, which lets an aggregate build up
    // its state.
    r.ok = EvalCall(opcode, width, args, *r.value, r.null);
    return r;
  }

  SQLCA sqlca_;
  DatabaseSettings settings_;
};

}  // namespace zm::test
