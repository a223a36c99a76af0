/*
 * Runs a real storage engine over an in-memory file system and lets a test stop and reopen it on
 * the same file. Start opens the files, starts the storage and reads the page size back from it;
 * Table then lends out a directory description whose pointers lead into the fixture. The directory
 * header, hint and change counter therefore outlive a restart and are shared by the handles made
 * from Table, while the noted leaves are dropped on each successful Start.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/zmprov/engine/storage/storage_fixture.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

// A started database over the in-memory file system, restartable, with one table's directory
// header kept here as the table definition would keep it.
class AccessFixture : public StorageFixture {
 protected:
  static constexpr uint16_t kTable = 30;

  void TearDown() override {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    StorageFixture::TearDown();
  }
  bool Start(bool create, uint16_t page_size = 4096) {
    // Restarting checkpoints before the stop, and the old storage is destroyed before its context
    // is replaced.
    if (db_ != nullptr) {
      db_->Checkpoint();
      db_->Stop();
    }
    db_.reset();
    NewSession();
    context_ = std::make_unique<DatabaseFileContext>();
    std::string text = "DBF=" + std::string(kPath) + ";";
    if (create) text += "PAGE_SIZE=" + std::to_string(page_size) + ";";
    if (!OpenDatabaseFiles(*context_, text.c_str(), nullptr)) return false;
    context_->creating = create;
    db_ = std::make_unique<DatabaseStorage>(failure_);
    if (!db_->Start(*context_)) return false;
    db_->MarkStarted();
    page_size_ = db_->Storage().PageSize();
    // A reopened file keeps the header from before, which is how the directory's root is found
    // again.
    if (create) InitDirectoryHeader(header_);
    // As a table forgets its noted leaves when it loads its header.
    leaf_pages_.clear();
    return true;
  }
  RowDirectoryTable Table() {
    RowDirectoryTable table;
    table.storage = db_.get();
    table.table_id = kTable;
    table.page_object = kTableObjectBase + kTable;
    table.page_size = page_size_;
    table.header = header_.data();
    table.free_hint = &hint_;
    table.changes = &changes_;
    table.leaf_pages = &leaf_pages_;
    return table;
  }

  std::unique_ptr<DatabaseFileContext> context_;
  std::unique_ptr<DatabaseStorage> db_;
  std::array<std::byte, kDirectoryHeaderSize> header_{};
  uint16_t hint_ = 0;
  uint16_t page_size_ = 0;
  uint64_t changes_ = 0;
  std::vector<uint32_t> leaf_pages_;
  static constexpr uint32_t kTableObjectBase = 65536;
};

}  // namespace zm
