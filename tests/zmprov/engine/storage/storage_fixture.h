#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/fake_file_system.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/os/store_file.h"
#include "zmprov/engine/storage/persistent_storage.h"

namespace zm {

// Runs a test as one engine operation over an in-memory file system, with a database whose
// failure state the storage reports into.
class StorageFixture : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "/db/test.zdb";
  static constexpr const char* kTempPath = "/db/test.~db";

  void SetUp() override {
    SetEngineFileSystem(&fs_);
    SetStoreFileRetryWait([] {});
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    SelectDatabase(nullptr, &failure_);
  }
  void TearDown() override {
    storage_.reset();
    SelectDatabase(nullptr, nullptr);
    LeaveEngineLock();
    SetEngineFileSystem(nullptr);
    SetStoreFileRetryWait(nullptr);
  }

  // A fresh operation on a database that was stopped and started again.
  void NewSession() {
    storage_.reset();
    failure_ = DatabaseFailureState{};
    ResetSqlcaStatus(sqlca_);
    engine_context.error_pending = false;
  }

  StorageOptions Options(uint16_t page_size = 4096) const {
    StorageOptions options;
    options.path = kPath;
    options.temp_path = kTempPath;
    options.page_size = page_size;
    return options;
  }

  bool Create(const StorageOptions& options) {
    storage_ = PersistentStorage::Open(options, true);
    return storage_ != nullptr;
  }
  bool Reopen(const StorageOptions& options) {
    NewSession();
    storage_ = PersistentStorage::Open(options, false);
    return storage_ != nullptr;
  }

  qv_test::FakeFileSystem fs_;
  SQLCA sqlca_;
  DatabaseFailureState failure_;
  std::unique_ptr<PersistentStorage> storage_;
};

}  // namespace zm
