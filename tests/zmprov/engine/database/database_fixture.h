#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/zmprov/engine/storage/storage_fixture.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"

namespace zm {

// A started database over the in-memory file system, worked on by connection 0, that can be
// stopped and started again (or "crashed": dropped without stopping).
class DatabaseFixture : public StorageFixture {
 protected:
  void TearDown() override {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    engine_context.connection_number = kNoConnectionNumber;
    StorageFixture::TearDown();
  }

  bool StartDatabase(bool create, const std::string& creation = "") {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    NewSession();
    db_ = std::make_unique<DatabaseObject>();
    std::string text = "DBF=" + std::string(kPath) + ";";
    if (create) text += "PAGE_SIZE=4096;" + creation;
    context_ = std::make_unique<DatabaseFileContext>();
    if (!OpenDatabaseFiles(*context_, text.c_str(), nullptr)) return false;
    context_->creating = create;
    if (!db_->Start(*context_)) return false;
    Connect(0);
    return true;
  }
  void Connect(uint8_t connection) {
    db_->connections[connection].owner = &sqlca_;
    engine_context.connection_number = connection;
  }
  // The database file as a copy taken now would hold it; and putting such a copy back.
  std::vector<std::byte> CopyFile() { return fs_.Bytes(kPath); }
  void RestoreFile(const std::vector<std::byte>& bytes) { fs_.Bytes(kPath) = bytes; }
  void ClearError() {
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
  }
  int32_t Code() const { return sqlca_.sqlcode; }
  std::string Param(size_t n) {
    std::array<char, 80> buffer{};
    GetSqlcaParam(sqlca_, n, buffer);
    return buffer.data();
  }

  static ColumnDefinition Column(const char* name, SqlType type, uint16_t width, bool nullable,
                                 DefaultKind kind = DefaultKind::kNone, std::string text = "") {
    ColumnDefinition c;
    c.name = name;
    c.width = width;
    c.type_byte = static_cast<uint8_t>(TypeCode(type) | (nullable ? kColumnNullableBit : 0));
    c.default_kind = kind;
    c.default_text = std::move(text);
    return c;
  }
  static IndexDefinition Index(const char* name, uint16_t flags, std::vector<uint16_t> keys,
                               uint8_t hash_size = 4) {
    IndexDefinition index;
    index.name = name;
    index.flags = flags;
    index.key_columns = std::move(keys);
    index.hash_size = hash_size;
    return index;
  }
  // A table "t" (id integer primary key, name varchar(40), note long varchar) with an index on
  // name.
  std::unique_ptr<TableDefinition> SampleTable(const char* name = "t") {
    auto t = std::make_unique<TableDefinition>();
    t->name = name;
    t->columns.push_back(Column("id", SqlType::kInteger, 0, false));
    t->columns.push_back(Column("name", SqlType::kVarchar, 40, true));
    t->columns.push_back(Column("note", SqlType::kLongVarchar, 32767, true));
    for (uint16_t i = 0; i < t->columns.size(); ++i)
      t->columns[i].id = static_cast<uint16_t>(i + 1);
    t->indexes.push_back(Index("primary", kIndexUnique, {0}));
    t->indexes.back().id = 1;
    t->indexes.push_back(Index("by_name", 0, {1}));
    t->indexes.back().id = 2;
    return t;
  }
  // Stores a committed row (id, name) and indexes it; its row id.
  uint32_t InsertRow(uint16_t table, int32_t id, const char* name, uint8_t slot = kNoSlot,
                     uint16_t state = 0) {
    TableDefinition& t = *db_->Table(table);
    RowBuffer row(t.layout);
    row.Clear();
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(id);
    if (name != nullptr) {
      row.SetNullBit(1, false);
      row.Column(1).SetText(name);
    }
    const uint32_t r = t.StoreRowVersion(row, slot, state);
    if (r == 0 || !t.InsertRowIntoIndexes(r, row, true)) return 0;
    return r;
  }
  // The ids of the table's rows in the order of index n.
  std::vector<int32_t> IdsByIndex(uint16_t table, uint8_t n) {
    TableDefinition& t = *db_->Table(table);
    IndexCursor cursor(*t.indexes[n].tree);
    RowBuffer row(t.layout);
    std::vector<int32_t> ids;
    while (cursor.Step(IndexCursor::Direction::kForward, &row, t.columns.size()) != 0) {
      ids.push_back(row.Column(0).GetInt());
    }
    return ids;
  }

  std::unique_ptr<DatabaseFileContext> context_;
  std::unique_ptr<DatabaseObject> db_;
};

}  // namespace zm
