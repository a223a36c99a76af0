#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zm {

class ZMBinaryReader;

// LOAD TABLE: rows read from a delimited text file into a table.
inline constexpr uint8_t kLoadFlagCheckpoint = 1;
inline constexpr uint8_t kLoadFlagDefaults = 2;

struct DsLoadStatement {
  uint16_t table = 0;
  std::vector<uint16_t> columns;  // the listed columns, in field order
  std::string file;
  char delimiter = 0;  // 0: ","
  uint8_t flags = 0;
  uint32_t skip_lines = 0;
  uint32_t rows_loaded = 0;
};

// Reads the statement's file (-602 when it cannot be opened) and loads its rows. A failed load
// leaves the table as it was: its statement is undone whole.
bool DsExecLoadTable(DsLoadStatement& statement);
// The same over bytes from any reader.
bool DsExecLoadTableFrom(DsLoadStatement& statement, ZMBinaryReader& reader);

}  // namespace zm
