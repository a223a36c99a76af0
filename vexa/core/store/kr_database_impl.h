#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vexa/core/store/kr_database.h"
#include "vexa/core/store/table_format.h"

namespace vo {

// The file-based table store. Everything is read and written at computed positions; only the
// current record and the index nodes are kept between operations.
class KrDatabaseImpl : public KrDatabase {
 public:
  KrDatabaseImpl() = default;
  ~KrDatabaseImpl() override;
  KrDatabaseImpl(const KrDatabaseImpl&) = delete;
  KrDatabaseImpl& operator=(const KrDatabaseImpl&) = delete;

  int32_t GetFieldCount() const override { return static_cast<int32_t>(fields_.size()); }
  int32_t GetFieldInfo(int32_t field, std::u16string* name, int32_t* type, int32_t* size) override;
  int32_t CreateTable(std::u16string_view name, const std::vector<KrFieldDef>& fields,
                      const std::vector<KrIndexDef>& indexes) override;
  int32_t OpenTable(std::u16string_view name, int32_t mode) override;
  int32_t CloseTable() override;
  int32_t SelectIndex(std::u16string_view name) override;
  int32_t First(bool use_index) override;
  int32_t Next(bool use_index) override;
  int32_t Previous(bool use_index) override;
  int32_t Last(bool use_index) override;
  int32_t Seek(const std::vector<KrValue>& key, int32_t mode) override;
  int32_t SeekNext() override;
  int32_t NewRecord() override;
  int32_t EditRecord() override;
  int32_t PostRecord() override;
  int32_t CheckState() override;
  int32_t DeleteRecord() override;
  int32_t GetFieldValue(std::u16string_view field, KrValue* value) override;
  int32_t SetFieldValue(std::u16string_view field, const KrValue& value) override;
  int32_t GetRecordSlotCount(uint32_t* count, bool flag) override;
  int32_t GoToRecord(uint32_t number, bool flag) override;
  int32_t GetRecordNumber(int64_t* number) const override;
  int32_t TakeLastNativeError() override;

 private:
  using Access = TableFile::Access;
  struct Field {
    std::u16string name;
    int32_t type = 0;
    uint32_t slot_size = 0;
    bool variable = false;
    size_t slot_offset = 0;
    // The pending edit of the current or new record.
    bool modified = false;
    std::vector<uint8_t> edit;
    std::optional<std::vector<uint8_t>> loaded;
  };

  int32_t Refuse(int32_t native, int32_t result) {
    native_error_ = native;
    return result;
  }
  bool HasVariable() const;
  bool Pending() const { return new_record_ || editing_; }
  uint64_t RecordOffset(uint32_t record) const {
    return first_record_offset_ +
           static_cast<uint64_t>(record - table_file::kFirstRecord) * record_length_;
  }
  bool IsRecordNumber(int64_t number) const {
    return number >= table_file::kFirstRecord && number < next_record_;
  }
  int32_t FindField(std::u16string_view name) const;

  // Files.
  // The new table's fields in order, each slot after the last; the record length they make.
  int32_t LayOutFields(const std::vector<KrFieldDef>& fields, uint64_t* record_length);
  int32_t DefineIndexes(const std::vector<KrIndexDef>& indexes,
                        std::vector<IndexDefinition>* index_defs);
  int32_t ReadHeader();
  int32_t ReadDescriptors();
  int32_t OpenIndexes(bool* rebuild);
  int32_t Rebuild();
  int32_t Compact();
  // A live value that compaction copies: where its record keeps the offset, and the offsets
  // in the old and the new value file.
  struct MovedValue {
    uint64_t slot_position;
    uint32_t old_offset;
    uint32_t new_offset;
  };
  // Copies every live value into `temp` after its lead, in record order.
  int32_t CopyLiveValues(TableFile& temp, std::vector<MovedValue>* moved);
  // Writes the offsets of moved values into their records' slots, old or new.
  int32_t WriteMovedOffsets(const std::vector<MovedValue>& moved, size_t count, bool new_offsets);
  // Completes or removes the copy of a compaction that a crash interrupted.
  int32_t FinishInterruptedCompaction();
  // Where the values of a finished copy lie, in the order CopyLiveValues wrote them.
  int32_t ReplayCopy(TableFile& temp, std::vector<MovedValue>* moved);
  // Opens the copy at `native` and replays it when its lead says it was finished; `finished`
  // stays false for a copy that no record names yet, and then only the open's failure counts.
  int32_t ReadCompactionCopy(const std::string& native, TableFile::Share share,
                             std::vector<MovedValue>* moved, bool* finished);
  // For a read-only open: when a finished copy is there, its values are the table's, at the
  // offsets that the replay gives (the base file may hold old and new ones side by side).
  int32_t ReadThroughFinishedCopy();
  // Calls visit(record, field, offset) for every stored variable value of a live record, in
  // record order; stops at the first nonzero answer or read fault.
  template <typename Visit>
  int32_t ForEachLiveValue(Visit visit);
  int32_t WriteNextRecord();
  void ResetClosed();

  // Records and values.
  int32_t ReadRecord(uint32_t record);
  int32_t ReadStatus(uint32_t record, uint8_t* status);
  int32_t LoadValue(uint32_t offset, std::vector<uint8_t>* data);
  int32_t ValueLength(uint32_t offset, uint32_t* length);
  int32_t StoreVariable(Field& field, size_t slot_offset);
  int32_t EncodeFixed(const Field& field, const KrValue& value, std::vector<uint8_t>* out);
  int32_t Decode(const Field& field, std::span<const uint8_t> bytes, KrValue* value);
  std::vector<uint8_t> KeyOf(size_t index) const;
  bool IndexTouched(size_t index) const;
  uint32_t GrowthRow() const;
  int32_t MoveInTable(int64_t from, int step);
  int32_t MoveInIndex(bool forward);
  int32_t TakeFound(const IndexPosition& found);
  void IndexCorrupt(const std::u16string& index_name);

  TableFile base_;
  TableFile values_;
  TableFile index_file_;
  std::u16string path_;
  uint32_t next_record_ = table_file::kFirstRecord;
  uint32_t dead_bytes_ = 0;
  uint16_t index_count_ = 0;
  uint8_t version_ = table_file::kVersion;
  uint8_t clean_close_ = table_file::kCleanlyClosed;
  uint32_t record_length_ = 0;
  std::vector<Field> fields_;
  bool open_ = false;
  bool read_only_ = false;
  TableFile::Share share_ = TableFile::Share::kNone;
  int64_t current_ = kNoRecordNumber;
  std::vector<uint8_t> record_;
  // The record whose bytes record_ holds as they are on disk, or none.
  int64_t loaded_record_ = kNoRecordNumber;
  bool new_record_ = false;
  bool editing_ = false;
  uint64_t first_record_offset_ = 0;
  IndexSet indexes_;
  int32_t selected_ = -1;
  std::vector<uint8_t> seek_key_;
  bool seek_exact_ = false;
  int32_t native_error_ = 0;
  bool rebuilding_ = false;
  // A write failed between index steps: the next open must rebuild the indexes.
  bool indexes_suspect_ = false;
  // A read-only open over an interrupted compaction reads the copy, with the value offsets in
  // it by the position of their slot in the base file.
  bool values_from_copy_ = false;
  std::map<uint64_t, uint32_t> copy_offsets_;
};

}  // namespace vo
