#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/core/store/kr_value.h"
#include "vexa/core/store/table_file.h"
#include "vexa/core/store/table_index.h"

namespace vo {

// A field of a table to create: name, store type and size (-1 for a variable-length text or
// byte string kept in the ".v" file).
struct KrFieldDef {
  std::u16string name;
  int32_t type = 0;
  int32_t size = 0;
};

// An index to create: its name and the indexed field names joined by ";".
struct KrIndexDef {
  std::u16string name;
  std::u16string expression;
};

// The table store: a table is a base file of fixed-length records, a ".v" file of
// variable-length values and a ".i" file of indexes. Results are 0 or the KrResult codes, or
// a system error number; -4 and -502 leave a native error for TakeLastNativeError. One thread
// uses a table object at a time.
class KrDatabase {
 public:
  virtual ~KrDatabase() = default;

  virtual int32_t GetFieldCount() const = 0;
  virtual int32_t GetFieldInfo(int32_t field, std::u16string* name, int32_t* type,
                               int32_t* size) = 0;
  virtual int32_t CreateTable(std::u16string_view name, const std::vector<KrFieldDef>& fields,
                              const std::vector<KrIndexDef>& indexes) = 0;
  virtual int32_t OpenTable(std::u16string_view name, int32_t mode) = 0;
  virtual int32_t CloseTable() = 0;
  virtual int32_t SelectIndex(std::u16string_view name) = 0;
  virtual int32_t First(bool use_index) = 0;
  virtual int32_t Next(bool use_index) = 0;
  virtual int32_t Previous(bool use_index) = 0;
  virtual int32_t Last(bool use_index) = 0;
  int32_t FirstInTableOrder() { return First(false); }
  int32_t NextInTableOrder() { return Next(false); }
  virtual int32_t Seek(const std::vector<KrValue>& key, int32_t mode) = 0;
  virtual int32_t SeekNext() = 0;
  virtual int32_t NewRecord() = 0;
  virtual int32_t EditRecord() = 0;
  virtual int32_t PostRecord() = 0;
  virtual int32_t CheckState() = 0;
  virtual int32_t DeleteRecord() = 0;
  virtual int32_t GetFieldValue(std::u16string_view field, KrValue* value) = 0;
  virtual int32_t SetFieldValue(std::u16string_view field, const KrValue& value) = 0;
  virtual int32_t GetRecordSlotCount(uint32_t* count, bool flag) = 0;
  virtual int32_t GoToRecord(uint32_t number, bool flag) = 0;
  virtual int32_t GetRecordNumber(int64_t* number) const = 0;
  virtual int32_t TakeLastNativeError() = 0;
};

// A seek mode: the first entry whose key is not below the sought one (any other mode: equal).
inline constexpr int32_t kSeekNearest = 2;
// The current record number when there is none.
inline constexpr int64_t kNoRecordNumber = -2;

std::unique_ptr<KrDatabase> CreateKrDatabase();

// Deletes the base, ".i" and ".v" files of a table (a missing file counts as deleted), each
// tried several times; the first system error, or 0.
int32_t DeleteTableFiles(std::u16string_view name);

// The base-file path of a table name: a name with a drive colon or a leading separator is
// used as it is, any other is taken in the data folder.
std::u16string TablePath(std::u16string_view name);

}  // namespace vo
