#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexa/core/sync/locks.h"

namespace vo {

class CvoRecordset;

// The definition of one recordset field: its type and size, and its bit in the null flags
// (-1 until the table's schema has been read).
struct CvoFieldDef {
  static constexpr int32_t kUnsetType = 13;

  CvoRecordset* owner = nullptr;
  int32_t size = 0;
  int32_t type = kUnsetType;
  std::u16string name;
  int32_t index = -1;
};

// A recordset's fields, by position and by exact name. Every operation holds the list's lock,
// so several threads may share it.
class CvoFields {
 public:
  explicit CvoFields(CvoRecordset* /*owner*/) {}

  int32_t GetCount();
  // A new definition; one with the same name takes the old one's position.
  CvoFieldDef* AddField(const std::u16string& name);
  void RemoveAll();
  // Raises 3504 outside 0..count-1.
  CvoFieldDef* GetAt(int32_t position);
  // By exact name; a name that starts with a digit and names no field is a position. Raises
  // 3505 when nothing is found.
  CvoFieldDef* Find(const std::u16string& name);

 private:
  std::vector<std::unique_ptr<CvoFieldDef>> fields_;
  std::map<std::u16string, size_t> positions_;
  CvoCriticalSection lock_;
};

// The indexes of a recordset: pairs of index name and expression.
class CvoIndexList {
 public:
  std::pair<std::u16string, std::u16string>* Add();
  // Raises 3507 when out of range.
  std::pair<std::u16string, std::u16string>* GetAt(int32_t position);
  void RemoveAll() { pairs_.clear(); }
  int32_t GetCount() const { return static_cast<int32_t>(pairs_.size()); }

 private:
  std::vector<std::unique_ptr<std::pair<std::u16string, std::u16string>>> pairs_;
};

}  // namespace vo
