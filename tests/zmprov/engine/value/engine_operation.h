#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm::test {

// Each test runs as one engine operation on its own SQLCA, under settings it may change.
class EngineOperation : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    SetCurrentDatabaseSettings(&settings_);
  }
  void TearDown() override {
    SetCurrentDatabaseSettings(nullptr);
    LeaveEngineLock();
  }

  int32_t Code() const { return sqlca_.sqlcode; }
  std::string Param(size_t n) {
    std::array<char, 80> buffer{};
    GetSqlcaParam(sqlca_, n, buffer);
    return buffer.data();
  }
  void ClearError() {
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
  }

  SQLCA sqlca_;
  DatabaseSettings settings_;
};

}  // namespace zm::test
