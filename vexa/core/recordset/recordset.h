#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/core/datetime/compact_date_time.h"
#include "vexa/core/param/binary.h"
#include "vexa/core/recordset/record_fields.h"
#include "vexa/core/store/kr_database.h"
#include "vexa/core/stream/stream_wrapper.h"

namespace vo {

// Recordset field types: what a field holds and how it travels.
enum RecordsetType : int32_t {
  kRsNone = 0,
  kRsInt64 = 1,
  kRsText = 2,
  kRsBytes = 3,
  kRsInt32 = 4,
  kRsUInt32 = 5,
  kRsInt16 = 6,
  kRsUInt16 = 7,
  kRsFloat = 8,
  kRsDouble = 9,
  kRsDateTime = 10,
  kRsBoolean = 11,
  kRsLastType = 11,
};

// A table of typed records that travels as one parameter. Its rows live in a table of the
// table store (and its definition in a companion schema table), so a recordset of any size
// never has to fit in memory. Every operation clears the calling thread's error record first
// and reports failures there. Used by one thread at a time.
class CvoRecordset {
 public:
  enum State : int32_t { kClosed = 0, kOpen = 1, kAdding = 3 };

  CvoRecordset();
  ~CvoRecordset();
  CvoRecordset(const CvoRecordset&) = delete;
  CvoRecordset& operator=(const CvoRecordset&) = delete;

  // Definition (only while closed).
  void SetRecordTableLifetime(int32_t temporary);
  bool IsTemporary() const { return temporary_; }
  CvoFieldDef* CreateField(const char16_t* name, int32_t type, int32_t size);
  void AddIndex(const char16_t* name, const char16_t* expression);
  void CreateTemporaryTable();
  void CreateTable(std::u16string_view name);

  // Life of the table.
  void Open();
  void OpenTable(std::u16string_view name);
  void Close();
  void DeleteTable(std::u16string_view name);
  bool TableExists(std::u16string_view name);
  void SetIndexName(const char16_t* name);
  std::u16string BuildTablePath(std::u16string_view name) const;
  void UseDataFolder();
  void UseTempFolder();
  void ClearTable();
  // Closes the recordset but keeps its table, for another recordset to open: the table's path,
  // and whether it was temporary.
  std::u16string ReleaseTable(bool* was_temporary);

  // Records.
  void AddNew();
  void Update();
  void Delete() { DeleteRecord(true); }
  void DeleteRecord(bool count_it);
  void MoveFirst();
  void MoveNext();
  bool IsEOF() const { return eof_; }
  int32_t GetFieldCount() { return fields_.GetCount(); }
  CvoFieldDef* GetField(int32_t index) { return fields_.GetAt(index); }
  CvoFields& fields() { return fields_; }
  int32_t CountRecords();
  int32_t AddedRecordCount() const { return added_count_; }
  State state() const { return state_; }
  const std::u16string& table_path() const { return table_path_; }
  const std::u16string& table_name() const { return table_name_; }
  void set_table_name(std::u16string name) { table_name_ = std::move(name); }

  // Field values by name (a name of digits that names no field is a position).
  void SetString(const std::u16string& name, std::u16string_view text);
  void SetBinary(const std::u16string& name, const uint8_t* bytes, size_t n);
  void SetInt(const std::u16string& name, int32_t value);
  void SetUInt32(const std::u16string& name, uint32_t value);
  void SetInt16(const std::u16string& name, int16_t value);
  void SetUInt16(const std::u16string& name, uint16_t value);
  void SetBoolean(const std::u16string& name, bool value);
  void SetDouble(const std::u16string& name, double value);
  void SetFloat(const std::u16string& name, float value);
  void SetInt64(const std::u16string& name, int64_t value);
  void SetDateTime(const std::u16string& name, const CvoDateTime& value);

  std::u16string GetString(const std::u16string& name);
  const char16_t* GetStringBuffer(const std::u16string& name);
  void GetBinary(const std::u16string& name, CvoBinary* binary);
  int32_t GetInt(const std::u16string& name);
  uint32_t GetUInt32(const std::u16string& name);
  int16_t GetInt16(const std::u16string& name);
  uint16_t GetUInt16(const std::u16string& name);
  bool GetBoolean(const std::u16string& name);
  double GetDouble(const std::u16string& name);
  float GetFloat(const std::u16string& name);
  int64_t GetInt64(const std::u16string& name);
  CvoDateTime GetDateTime(const std::u16string& name);
  bool IsNull(const std::u16string& name);
  void SetNullFlag(int32_t index, bool null);

 private:
  friend int32_t WriteRecordset(CvoRecordset* recordset, CvoStreamWrapper* wrapper, int32_t* state);
  friend int32_t ReadRecordset(CvoRecordset* recordset, CvoStreamWrapper* wrapper);

  int32_t StoreError(int32_t result, KrDatabase* table, int32_t line);
  void StoreValue(const std::u16string& name, const KrValue& value);
  bool LoadFieldValue(const std::u16string& name);
  std::vector<uint8_t>& GetNullFlags();
  void StoreNullFlags();
  size_t NullFlagBytes() { return (static_cast<size_t>(GetFieldCount()) + 7) / 8; }
  void ReadSchema();
  void WriteSchema(const std::u16string& path);
  void ResetFolder();

  std::unique_ptr<KrDatabase> table_;
  std::unique_ptr<KrDatabase> schema_;
  KrValue holder_;
  std::vector<KrFieldDef> field_defs_;
  std::vector<KrIndexDef> index_defs_;
  CvoFields fields_;
  CvoIndexList indexes_;
  bool temporary_ = false;
  std::u16string table_name_;
  std::u16string table_path_;
  std::u16string index_name_;
  std::u16string folder_;
  State state_ = kClosed;
  std::u16string text_buffer_;
  bool eof_ = false;
  bool bof_ = false;
  std::vector<uint8_t> null_flags_;
  int32_t added_count_ = 0;
};

// The wire form of a recordset, driven by the parameter writer one record per call: state 1
// writes the definition, 2 a record, 3 is done. 0 or the error raised.
int32_t WriteRecordset(CvoRecordset* recordset, CvoStreamWrapper* wrapper, int32_t* state);
// Reads a recordset from the wire into `recordset`, posting each record as it arrives.
int32_t ReadRecordset(CvoRecordset* recordset, CvoStreamWrapper* wrapper);

// The name of the null-flags field and the rows of the schema table.
inline constexpr char16_t kNullFlagsField[] = u"CWNULLFLAGS";
inline constexpr char16_t kRecordCountRow[] = u"CWRecordCount";

}  // namespace vo
