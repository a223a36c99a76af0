#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv_peers {

// The server's own reading of a schema (record 15) and of the rows of an upload (record 19),
// apart from the client's codec. Values are given as text: integers in decimal, texts and
// binaries as their bytes; a type the peer does not read makes the whole upload unreadable.
struct SchemaColumn {
  std::string name;
  uint8_t type = 0;
  uint8_t flags = 0;
  uint16_t size = 0;
};
struct SchemaTable {
  std::string name;
  std::vector<SchemaColumn> columns;
};
std::optional<std::vector<SchemaTable>> DecodeSchema(const std::string& payload);

struct UploadedRow {
  std::string table;
  uint8_t operation = 0;  // 1 insert or new image, 2 delete, 3 earlier image, 6 delete never sent
  std::vector<std::optional<std::string>> values;  // null for NULL; long columns hold their value
  std::string packed;  // the row's bytes as they came, long values included, without the operation
};
std::optional<std::vector<UploadedRow>> DecodeUpload(const std::vector<SchemaTable>& schema,
                                                     const std::string& payload);

}  // namespace qv_peers
