#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "tests/zmprov/engine/storage/storage_fixture.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

// The database storage of /db/test.zdb over the in-memory files, started and stopped with
// start parameters of each test's own, with rows written and read as plain text.
class DatabaseStorageFixture : public StorageFixture {
 protected:
  void TearDown() override {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    StorageFixture::TearDown();
  }

  // Starts the database with the parameters, stopping it first if it runs; creating when asked,
  // with the creation parameters (null for none).
  bool Start(const std::string& start, const char* creation, bool create) {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    NewSession();
    context_ = std::make_unique<DatabaseFileContext>();
    const std::string text = "DBF=" + std::string(kPath) + ";" + start;
    if (!OpenDatabaseFiles(*context_, text.c_str(), creation)) return false;
    context_->creating = create;
    db_ = std::make_unique<DatabaseStorage>(failure_);
    if (!db_->Start(*context_)) return false;
    db_->MarkStarted();
    return true;
  }
  bool Start(const std::string& start, bool create) { return Start(start, nullptr, create); }

  // Parameter n of the status, as text.
  std::string Param(size_t n) {
    std::array<char, 300> buffer{};
    GetSqlcaParam(sqlca_, n, buffer);
    return buffer.data();
  }

  uint32_t WriteRow(const std::string& text) {
    RecordPin pin;
    const uint32_t record = db_->AllocateRecord(0x10005, static_cast<uint32_t>(text.size()), pin);
    EXPECT_NE(record, 0u);
    if (record != 0) std::memcpy(pin.data, text.data(), text.size());
    db_->ReleaseRecord(pin);
    return record;
  }
  // The text of the record, or "<none>" when it cannot be read.
  std::string ReadRow(uint32_t record) {
    RecordPin pin;
    if (db_->GetRecord(record, false, pin) == nullptr) return "<none>";
    std::string text(reinterpret_cast<const char*>(pin.data), pin.length);
    db_->ReleaseRecord(pin);
    return text;
  }
  // Whether the text stands anywhere in the file, as it would if it were stored in the clear.
  bool FileContains(const std::string& text) {
    const auto& file = fs_.Bytes(kPath);
    const auto* p = reinterpret_cast<const char*>(file.data());
    return std::search(p, p + file.size(), text.begin(), text.end()) != p + file.size();
  }

  std::unique_ptr<DatabaseFileContext> context_;
  std::unique_ptr<DatabaseStorage> db_;
};

}  // namespace zm
