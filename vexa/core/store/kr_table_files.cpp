#include <algorithm>
#include <cerrno>
#include <system_error>
#include <tuple>

#include "platform/file/block_file.h"
#include "platform/file/path_change.h"
#include "vexa/core/store/fatal_exit.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/store/kr_database_impl.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

using namespace table_file;  // NOLINT: the stored layout's names

constexpr char16_t kIndexSuffix[] = u".i";
constexpr char16_t kValueSuffix[] = u".v";
constexpr char16_t kCompactSuffix[] = u"vTemp";

// Dates, spans and fixed byte strings are kept in their byte form: a type byte, then the value
// (a byte string's after its 32-bit length).
constexpr uint64_t kFormTypeSize = 1;
constexpr uint64_t kFormLengthSize = 4;

// The slot of a field type, or 0 when the type cannot be stored.
uint64_t SlotSize(int32_t type, int32_t size, bool* variable) {
  *variable = false;
  switch (type) {
    case kKrByte:
    case kKrBoolByte:
      return 1;
    case kKrInt16:
    case kKrUInt16:
      return 2;
    case kKrInt32:
    case kKrUInt32:
      return 4;
    case kKrDouble:
      return sizeof(double);
    case kKrDateTime:
      return kFormTypeSize + std::tuple_size_v<KrDateBytes>;
    case kKrTimeSpan:
      return kFormTypeSize + std::tuple_size_v<KrSpanBytes>;
    case kKrText:
    case kKrBytes:
      if (size == kVariableSize) {
        *variable = true;
        return kVariableSlotSize;
      }
      if (size < 0) return 0;
      return type == kKrText ? (static_cast<uint64_t>(size) + 1) * sizeof(char16_t)
                             : static_cast<uint64_t>(size) + kFormTypeSize + kFormLengthSize;
    default:
      return 0;
  }
}

// A stored slot that its type cannot have: the descriptors are damaged.
bool SlotFits(int32_t type, uint32_t slot, bool variable) {
  if (variable) return (type == kKrText || type == kKrBytes) && slot == kVariableSlotSize;
  bool ignored = false;
  switch (type) {
    case kKrText:
      return slot >= sizeof(char16_t) && slot % sizeof(char16_t) == 0;
    case kKrBytes:
      return slot >= kFormTypeSize + kFormLengthSize;
    default:
      return SlotSize(type, 0, &ignored) == slot;
  }
}

std::vector<uint8_t> Descriptor(const std::u16string& name, uint32_t slot, int32_t type,
                                bool variable) {
  std::vector<uint8_t> out(kDescriptorSize, 0);
  for (size_t i = 0; i < name.size() && i < kMaxNameLength; ++i) {
    StoreLe16(out, 2 * i, name[i]);
  }
  StoreLe32(out, kSlotSizeOffset, slot);
  StoreLe32(out, kTypeOffset, static_cast<uint32_t>(type));
  out[kVariableOffset] = variable ? 1 : 0;
  return out;
}

std::vector<std::u16string> SplitExpression(std::u16string_view expression) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t cut = expression.find(u';', start);
    parts.emplace_back(expression.substr(start, cut - start));
    if (cut == std::u16string_view::npos) break;
    start = cut + 1;
  }
  return parts;
}

// A file that another table object or process holds open stays, as its share mode asks.
int32_t RemoveUnheld(const std::string& path) {
  platform::FileSystem& files = platform::LocalFileSystem();
  if (files.IsDirectory(path)) {
    const platform::SystemError removed = platform::RemovePath(path);
    if (removed == platform::SystemError::kFileNotFound) return 0;
    return static_cast<int32_t>(removed);
  }
  const platform::FileResult removed = files.Delete(path);
  if (removed.ok() || removed.error == platform::SystemError::kFileNotFound) return 0;
  return static_cast<int32_t>(removed.error);
}

int32_t RemoveWithRetries(const std::u16string& path) {
  int32_t first_error = 0;
  for (int32_t attempt = 0; attempt < kDeleteTries; ++attempt) {
    const int32_t result = RemoveUnheld(NativePath(path));
    if (result == 0) return 0;
    if (first_error == 0) first_error = result;
    CompactionSleep(kDeletePauseMs);
  }
  return first_error;
}

// A compaction's copy of the ".v" file starts with this byte until every value is in it and on
// the disk; then it gets the leading zero of a ".v" file.
constexpr uint8_t kUnfinishedCopyLead = 1;

int32_t MarkCopyFinished(TableFile& copy) {
  const uint8_t lead[kValueFileLead] = {0};
  int32_t result = copy.Sync();
  if (result == 0) result = copy.WriteAt(0, lead);
  if (result == 0) result = copy.Sync();
  return result;
}

// Makes a new or changed name in the folder durable.
int32_t SyncFolderOf(const std::u16string& path) {
  const platform::FileResult synced = platform::LocalFileSystem().FlushFolderOf(NativePath(path));
  return synced.ok() ? 0 : static_cast<int32_t>(synced.error);
}

}  // namespace

std::unique_ptr<KrDatabase> CreateKrDatabase() { return std::make_unique<KrDatabaseImpl>(); }

std::u16string TablePath(std::u16string_view name) {
  if (IsAbsoluteTableName(name)) return std::u16string(name);
  return GetDataFolder() + u"\\" + std::u16string(name);
}

int32_t DeleteTableFiles(std::u16string_view name) {
  const std::u16string path = TablePath(name);
  int32_t first_error = 0;
  for (const std::u16string& file : {path, path + kIndexSuffix, path + kValueSuffix}) {
    const int32_t result = RemoveWithRetries(file);
    if (first_error == 0) first_error = result;
  }
  return first_error;
}

KrDatabaseImpl::~KrDatabaseImpl() {
  if (open_) KrDatabaseImpl::CloseTable();
}

bool KrDatabaseImpl::HasVariable() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.variable; });
}

int32_t KrDatabaseImpl::FindField(std::u16string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (EqualsIgnoreCase(fields_[i].name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t KrDatabaseImpl::LayOutFields(const std::vector<KrFieldDef>& fields,
                                     uint64_t* record_length) {
  *record_length = kStatusSize;
  for (const KrFieldDef& def : fields) {
    if (def.name.size() > kMaxNameLength) return Refuse(kNativeFieldNameTooLong, kKrBadArgument);
    if (FindField(def.name) >= 0) return Refuse(kNativeFieldDefinedTwice, kKrBadArgument);
    Field field;
    field.name = def.name;
    field.type = def.type;
    const uint64_t slot = SlotSize(def.type, def.size, &field.variable);
    if (slot == 0 || *record_length + slot > kMaxRecordLength) {
      return Refuse(kNativeBadFieldType, kKrBadArgument);
    }
    field.slot_size = static_cast<uint32_t>(slot);
    field.slot_offset = static_cast<size_t>(*record_length);
    *record_length += slot;
    fields_.push_back(std::move(field));
  }
  return 0;
}

int32_t KrDatabaseImpl::DefineIndexes(const std::vector<KrIndexDef>& indexes,
                                      std::vector<IndexDefinition>* index_defs) {
  for (const KrIndexDef& def : indexes) {
    for (const IndexDefinition& seen : *index_defs) {
      if (EqualsIgnoreCase(seen.name, def.name)) return Refuse(kNativeIndexName, kKrBadArgument);
    }
    IndexDefinition index;
    index.name = def.name;
    index.expression = def.expression;
    uint64_t key_length = 0;
    for (const std::u16string& part : SplitExpression(def.expression)) {
      const int32_t found = FindField(part);
      if (found < 0) return Refuse(kNativeNoSuchField, kKrBadArgument);
      const Field& field = fields_[static_cast<size_t>(found)];
      if (field.variable) return Refuse(kNativeIndexOnVariable, kKrIndexOnVariable);
      index.fields.push_back(static_cast<uint16_t>(found));
      key_length += field.slot_size;
    }
    if (key_length > UINT16_MAX) return Refuse(kNativeBadFieldType, kKrBadArgument);
    index.key_length = static_cast<uint16_t>(key_length);
    index_defs->push_back(std::move(index));
  }
  return 0;
}

int32_t KrDatabaseImpl::CreateTable(std::u16string_view name, const std::vector<KrFieldDef>& fields,
                                    const std::vector<KrIndexDef>& indexes) {
  if (open_) return Refuse(kNativeTableOpen, kKrWrongState);
  fields_.clear();
  uint64_t record_length = 0;
  std::vector<IndexDefinition> index_defs;
  int32_t defined = LayOutFields(fields, &record_length);
  if (defined == 0) defined = DefineIndexes(indexes, &index_defs);
  if (defined != 0) {
    fields_.clear();
    return defined;
  }

  const std::u16string path = TablePath(name);
  std::vector<uint8_t> image(kHeaderSize, 0);
  StoreLe32(image, kNextRecordOffset, kFirstRecord);
  StoreLe16(image, kFieldCountOffset, static_cast<uint16_t>(fields_.size()));
  StoreLe16(image, kIndexCountOffset, static_cast<uint16_t>(index_defs.size()));
  image[kVersionOffset] = kVersion;
  image[kCleanCloseOffset] = kCleanlyClosed;
  StoreLe32(image, kRecordLengthOffset, static_cast<uint32_t>(record_length));
  for (const Field& field : fields_) {
    const std::vector<uint8_t> d =
        Descriptor(field.name, field.slot_size, field.type, field.variable);
    image.insert(image.end(), d.begin(), d.end());
  }
  const bool variable = HasVariable();
  fields_.clear();

  int32_t result = base_.Create(NativePath(path));
  if (result == 0) result = base_.WriteAt(0, image);
  if (result == 0) result = base_.Flush();
  if (const int32_t closed = base_.Close(); result == 0) result = closed;
  if (result == 0 && !index_defs.empty()) {
    result = index_file_.Create(NativePath(path + kIndexSuffix));
    if (result == 0) result = index_file_.WriteAt(0, IndexSet::EncodeNew(index_defs));
    if (const int32_t closed = index_file_.Close(); result == 0) result = closed;
  }
  if (result == 0 && variable) {
    const uint8_t lead[kValueFileLead] = {0};
    result = values_.Create(NativePath(path + kValueSuffix));
    if (result == 0) result = values_.WriteAt(0, lead);
    if (const int32_t closed = values_.Close(); result == 0) result = closed;
  }
  return result;
}

int32_t KrDatabaseImpl::ReadHeader() {
  const int64_t size = base_.Size();
  if (size < static_cast<int64_t>(kOldHeaderSize)) return kKrShortTransfer;
  uint8_t header[kHeaderSize] = {};
  const size_t header_size =
      size >= static_cast<int64_t>(kHeaderSize) ? kHeaderSize : kOldHeaderSize;
  if (const int32_t r = base_.ReadAt(0, std::span(header, header_size)); r != 0) return r;
  version_ = header[kVersionOffset];
  if (version_ > kVersion || (version_ == kVersion && header_size < kHeaderSize)) {
    return kKrShortTransfer;
  }
  next_record_ = LoadLe32(header, kNextRecordOffset);
  dead_bytes_ = LoadLe32(header, kDeadBytesOffset);
  index_count_ = LoadLe16(header, kIndexCountOffset);
  clean_close_ = header[kCleanCloseOffset];
  record_length_ = version_ == kVersion ? LoadLe32(header, kRecordLengthOffset) : 0;
  fields_.resize(LoadLe16(header, kFieldCountOffset));
  if (next_record_ < kFirstRecord) return kKrShortTransfer;
  return 0;
}

int32_t KrDatabaseImpl::ReadDescriptors() {
  const uint64_t count = fields_.size();
  first_record_offset_ = kDescriptorsOffset + count * kDescriptorSize;
  const int64_t size = base_.Size();
  if (size < 0 || static_cast<uint64_t>(size) < first_record_offset_) return kKrShortTransfer;
  std::vector<uint8_t> bytes(count * kDescriptorSize);
  if (const int32_t r = base_.ReadAt(kDescriptorsOffset, bytes); r != 0) return r;
  uint64_t offset = kStatusSize;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::span<const uint8_t> d(bytes.data() + i * kDescriptorSize, kDescriptorSize);
    Field& field = fields_[i];
    field = Field{};
    for (size_t k = 0; k < kNameBytes / 2; ++k) {
      const auto c = static_cast<char16_t>(LoadLe16(d, 2 * k));
      if (c == 0) break;
      field.name += c;
    }
    field.slot_size = LoadLe32(d, kSlotSizeOffset);
    field.type = static_cast<int32_t>(LoadLe32(d, kTypeOffset));
    field.variable = d[kVariableOffset] != 0;
    if (!SlotFits(field.type, field.slot_size, field.variable)) return kKrShortTransfer;
    field.slot_offset = static_cast<size_t>(offset);
    offset += field.slot_size;
    if (offset > kMaxRecordLength) return kKrShortTransfer;
    if (field.variable) field.edit.clear();
  }
  if (version_ < kVersion) record_length_ = static_cast<uint32_t>(offset);
  if (record_length_ < offset || record_length_ > kMaxRecordLength) return kKrShortTransfer;
  // Records that the file does not hold whole were never completely written.
  const uint64_t whole = (static_cast<uint64_t>(size) - first_record_offset_) / record_length_;
  if (next_record_ - uint64_t{kFirstRecord} > whole) {
    next_record_ = static_cast<uint32_t>(whole + kFirstRecord);
  }
  return 0;
}

int32_t KrDatabaseImpl::OpenIndexes(bool* rebuild) {
  *rebuild = false;
  if (index_count_ == 0) return 0;
  const Access access = read_only_ ? Access::kRead : Access::kReadWrite;
  if (const int32_t r = index_file_.Open(NativePath(path_ + kIndexSuffix), access, share_);
      r != 0) {
    return Refuse(r, kKrWrongState);
  }
  std::vector<uint32_t> slots;
  for (const Field& field : fields_) slots.push_back(field.variable ? 0 : field.slot_size);
  if (const int32_t r = indexes_.Load(&index_file_, slots); r != 0) {
    return Refuse(kKrShortTransfer, kKrWrongState);
  }
  if (indexes_.count() != index_count_) return Refuse(kKrShortTransfer, kKrWrongState);
  indexes_.set_corruption_handler([this](const std::u16string& name) { IndexCorrupt(name); });
  if (read_only_) return 0;
  if (clean_close_ == kCleanlyClosed && version_ == kVersion) {
    const uint8_t open_flag[1] = {0};
    if (const int32_t r = base_.WriteAt(kCleanCloseOffset, open_flag); r != 0) return r;
    if (const int32_t r = base_.Flush(); r != 0) return r;
  } else {
    *rebuild = true;
    return 0;
  }
  if (!indexes_.HasTrees()) {
    if (const int32_t r = indexes_.BuildMissingTrees(GrowthRow()); r != 0) return r;
    return indexes_.Flush();
  }
  return 0;
}

int32_t KrDatabaseImpl::OpenTable(std::u16string_view name, int32_t mode) {
  if (open_) return Refuse(kNativeTableOpen, kKrWrongState);
  path_ = TablePath(name);
  read_only_ = (mode & kOpenAccessMask) == kOpenReadOnly;
  share_ = OpenModeShare(mode);
  const Access access = read_only_ ? Access::kRead : Access::kReadWrite;
  int32_t result = base_.Open(NativePath(path_), access, share_);
  if (result == 0) result = ReadHeader();
  if (result == 0) result = ReadDescriptors();
  bool rebuild = false;
  if (result == 0) {
    record_.assign(record_length_, 0);
    loaded_record_ = kNoRecordNumber;
    // A reader cannot finish an interrupted compaction (the next writer does), but reads
    // through its finished copy, as the base file may already name values in it.
    if (HasVariable() && !read_only_) result = FinishInterruptedCompaction();
    if (HasVariable() && read_only_) result = ReadThroughFinishedCopy();
  }
  if (result == 0) result = OpenIndexes(&rebuild);
  if (result == 0 && HasVariable()) {
    const std::u16string suffix = values_from_copy_ ? kCompactSuffix : kValueSuffix;
    result = values_.Open(NativePath(path_ + suffix), access, share_);
  }
  if (result != 0) {
    ResetClosed();
    return result;
  }
  open_ = true;
  current_ = kNoRecordNumber;
  if (rebuild) {
    result = Rebuild();
    if (result == kKrOutOfMemory) {
      ShowFatalMessage(u"Low Memory",
                       u"Failed to allocate memory for database. Please free up memory and try "
                       u"again.\nThe application will exit.");
    } else if (result != 0) {
      ShowFatalMessage(u"Index Corruption",
                       u"An internal error has corrupted the database. Please open \"Telmora "
                       u"Office Settings\" and select \"Advanced\" then \"Refresh All Data\" to "
                       u"repair.");
    }
  }
  return result;
}

void KrDatabaseImpl::IndexCorrupt(const std::u16string& index_name) {
  ShowFatalMessage(u"Index Corruption",
                   u"The index " + index_name + u" for table " + path_ +
                       u" is corrupt and needs to be rebuilt. Program will recover "
                       u"automatically. Please try again. If this problem persists please "
                       u"contact your administrator.\nThe application will exit.");
}

uint32_t KrDatabaseImpl::GrowthRow() const {
  if (rebuilding_) return IsRecordNumber(current_) ? static_cast<uint32_t>(current_) : 0;
  return next_record_ > kFirstRecord ? next_record_ : 0;
}

int32_t KrDatabaseImpl::Rebuild() {
  rebuilding_ = true;
  selected_ = -1;
  current_ = kNoRecordNumber;
  int32_t result = indexes_.Reset();
  if (result == 0) result = indexes_.BuildMissingTrees(GrowthRow());
  for (uint32_t r = kFirstRecord; result == 0 && r < next_record_; ++r) {
    current_ = r;
    result = ReadRecord(r);
    if (result != 0) break;
    if (record_[0] == kRecordLive) {
      for (size_t i = 0; i < indexes_.count() && result == 0; ++i) {
        result = indexes_.Insert(i, r, KeyOf(i), GrowthRow());
      }
    } else {
      uint32_t node = 0;
      result = indexes_.TakeWithoutKey(GrowthRow(), &node);
      if (result == 0 && node != r) result = kKrWrongState;
    }
  }
  for (uint32_t r = kFirstRecord; result == 0 && r < next_record_; ++r) {
    uint8_t status = 0;
    result = ReadStatus(r, &status);
    if (result == 0 && status != kRecordLive) result = indexes_.Release(r);
  }
  if (result == 0) result = indexes_.Flush();
  if (result == 0) result = base_.Flush();
  rebuilding_ = false;
  current_ = kNoRecordNumber;
  return result;
}

int32_t KrDatabaseImpl::WriteNextRecord() {
  uint8_t word[sizeof(uint32_t)];
  StoreLe32(word, 0, next_record_);
  return base_.WriteAt(kNextRecordOffset, word);
}

// The steps of a compaction are ordered against a power cut: the copy is complete on the disk,
// and marked so, before the first new offset goes into the base file; those are on the disk
// before the copy takes the ".v" name. An open that finds a finished copy completes the switch,
// and one that finds an unfinished copy removes it (FinishInterruptedCompaction).
int32_t KrDatabaseImpl::Compact() {
  const int64_t value_size = values_.Size();
  if (dead_bytes_ < kCompactMinDeadBytes ||
      static_cast<uint64_t>(dead_bytes_) * kCompactDeadShare <= static_cast<uint64_t>(value_size)) {
    return 0;
  }
  std::vector<MovedValue> moved;
  const std::u16string temp_path = path_ + kCompactSuffix;
  // The old file is replaced, which another object holding it open would not see: while one
  // does, the dead bytes stay counted for a later close.
  if (const int32_t held = values_.HoldAlone(); held != 0) {
    return held == static_cast<int32_t>(platform::SystemError::kSharingViolation) ? 0 : held;
  }
  TableFile temp;
  int32_t result = temp.Create(NativePath(temp_path));
  if (result == 0) result = CopyLiveValues(temp, &moved);
  if (result == 0) result = MarkCopyFinished(temp);
  if (const int32_t closed = temp.Close(); result == 0) result = closed;
  if (result == 0) result = SyncFolderOf(temp_path);
  // Only a complete copy changes the table; the new offsets go in before the swap and come
  // out again if any step fails.
  loaded_record_ = kNoRecordNumber;
  size_t written = 0;
  if (result == 0) {
    written = moved.size();
    result = WriteMovedOffsets(moved, written, true);
  }
  if (result == 0) result = base_.Sync();
  if (result == 0) {
    values_.Close();
    result = static_cast<int32_t>(
        platform::RenamePath(NativePath(temp_path), NativePath(path_ + kValueSuffix)));
  }
  if (result != 0) {
    // While some new offset may be on the disk, the copy must stay for an open to finish the
    // switch; it goes once the old offsets are back on the disk.
    const bool restored = WriteMovedOffsets(moved, written, false) == 0 && base_.Sync() == 0;
    if (written == 0 || restored) platform::RemovePath(NativePath(temp_path));
    if (!values_.is_open()) {
      values_.Open(NativePath(path_ + kValueSuffix), Access::kReadWrite, share_);
    } else {
      values_.ReleaseAlone();
    }
    return result;
  }
  // Should the new name not reach the disk, an open finds the finished copy and renames it.
  SyncFolderOf(path_ + kValueSuffix);
  dead_bytes_ = 0;
  return values_.Open(NativePath(path_ + kValueSuffix), Access::kReadWrite, share_);
}

int32_t KrDatabaseImpl::WriteMovedOffsets(const std::vector<MovedValue>& moved, size_t count,
                                          bool new_offsets) {
  for (size_t i = 0; i < count && i < moved.size(); ++i) {
    uint8_t word[sizeof(uint32_t)];
    StoreLe32(word, 0, new_offsets ? moved[i].new_offset : moved[i].old_offset);
    if (const int32_t r = base_.WriteAt(moved[i].slot_position, word); r != 0) return r;
  }
  return 0;
}

template <typename Visit>
int32_t KrDatabaseImpl::ForEachLiveValue(Visit visit) {
  for (uint32_t r = kFirstRecord; r < next_record_; ++r) {
    if (const int32_t read = ReadRecord(r); read != 0) return read;
    if (record_[0] != kRecordLive) continue;
    for (const Field& field : fields_) {
      if (!field.variable) continue;
      const uint32_t offset = LoadLe32(record_, field.slot_offset);
      if (offset == 0) continue;
      if (const int32_t answer = visit(r, field, offset); answer != 0) return answer;
    }
  }
  return 0;
}

int32_t KrDatabaseImpl::CopyLiveValues(TableFile& temp, std::vector<MovedValue>* moved) {
  const uint8_t lead[kValueFileLead] = {kUnfinishedCopyLead};
  if (const int32_t r = temp.WriteAt(0, lead); r != 0) return r;
  uint64_t end = kValueFileLead;
  int32_t copied = 0;
  return ForEachLiveValue([&](uint32_t r, const Field& field, uint32_t offset) -> int32_t {
    std::vector<uint8_t> data;
    if (const int32_t loaded = LoadValue(offset, &data); loaded != 0) return loaded;
    std::vector<uint8_t> entry;
    AppendLe32(entry, static_cast<uint32_t>(data.size()));
    entry.insert(entry.end(), data.begin(), data.end());
    if (const int32_t written = temp.WriteAt(end, entry); written != 0) return written;
    moved->push_back({RecordOffset(r) + field.slot_offset, offset, static_cast<uint32_t>(end)});
    end += entry.size();
    CompactionSleep(kCompactPauseMs);
    if (++copied % kCompactBatch == 0) CompactionSleep(kCompactBatchPauseMs);
    return 0;
  });
}

int32_t KrDatabaseImpl::ReplayCopy(TableFile& temp, std::vector<MovedValue>* moved) {
  const auto size = static_cast<uint64_t>(temp.Size());
  uint64_t end = kValueFileLead;
  const int32_t walked =
      ForEachLiveValue([&](uint32_t r, const Field& field, uint32_t offset) -> int32_t {
        uint8_t length[sizeof(uint32_t)];
        if (end + sizeof(length) > size) return kKrShortTransfer;
        if (const int32_t read = temp.ReadAt(end, length); read != 0) return read;
        moved->push_back({RecordOffset(r) + field.slot_offset, offset, static_cast<uint32_t>(end)});
        end += sizeof(length) + LoadLe32(length, 0);
        return 0;
      });
  if (walked != 0) return walked;
  // Every byte of the copy belongs to a live value; a copy that does not fit the records was
  // never finished (kKrShortTransfer).
  return end == size ? 0 : kKrShortTransfer;
}

int32_t KrDatabaseImpl::ReadCompactionCopy(const std::string& native, TableFile::Share share,
                                           std::vector<MovedValue>* moved, bool* finished) {
  *finished = false;
  TableFile temp;
  if (const int32_t r = temp.Open(native, Access::kRead, share); r != 0) return r;
  uint8_t lead[kValueFileLead] = {kUnfinishedCopyLead};
  int32_t result = 0;
  if (temp.Size() >= static_cast<int64_t>(kValueFileLead)) result = temp.ReadAt(0, lead);
  if (result == 0 && lead[0] == 0) result = ReplayCopy(temp, moved);
  if (const int32_t closed = temp.Close(); result == 0) result = closed;
  // The replay read records through the record buffer.
  loaded_record_ = kNoRecordNumber;
  // A copy whose lead is still set, or whose values do not fit the records, was never finished.
  if (lead[0] != 0 || result == kKrShortTransfer) return 0;
  *finished = true;
  return result;
}

int32_t KrDatabaseImpl::FinishInterruptedCompaction() {
  const std::u16string temp_path = path_ + kCompactSuffix;
  const std::string native = NativePath(temp_path);
  if (!platform::LocalFileSystem().Exists(native)) return 0;
  std::vector<MovedValue> moved;
  bool finished = false;
  int32_t result = ReadCompactionCopy(native, TableFile::Share::kNone, &moved, &finished);
  if (!finished) {
    if (result != 0) return result;
    // Not finished: no offset in the base file names it yet.
    const platform::SystemError removed = platform::RemovePath(native);
    return removed == platform::SystemError::kFileNotFound ? 0 : static_cast<int32_t>(removed);
  }
  if (result == 0) result = WriteMovedOffsets(moved, moved.size(), true);
  if (result == 0) result = base_.Sync();
  if (result == 0) {
    result = static_cast<int32_t>(platform::RenamePath(native, NativePath(path_ + kValueSuffix)));
  }
  if (result == 0) result = SyncFolderOf(path_ + kValueSuffix);
  if (result == 0) dead_bytes_ = 0;
  return result;
}

int32_t KrDatabaseImpl::ReadThroughFinishedCopy() {
  copy_offsets_.clear();
  values_from_copy_ = false;
  const std::string native = NativePath(path_ + kCompactSuffix);
  if (!platform::LocalFileSystem().Exists(native)) return 0;
  std::vector<MovedValue> moved;
  bool finished = false;
  const int32_t result = ReadCompactionCopy(native, share_, &moved, &finished);
  // An unfinished copy is named by no record: the value file serves as it is.
  if (!finished || result != 0) return result;
  for (const MovedValue& value : moved) copy_offsets_[value.slot_position] = value.new_offset;
  values_from_copy_ = true;
  return 0;
}

int32_t KrDatabaseImpl::CloseTable() {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  KrDatabaseImpl::CheckState();
  int32_t result = 0;
  if (!read_only_) {
    if (values_.is_open()) {
      result = Compact();
      if (result != 0) return result;
      uint8_t word[sizeof(uint32_t)];
      StoreLe32(word, 0, dead_bytes_);
      result = base_.WriteAt(kDeadBytesOffset, word);
    }
    if (result == 0 && index_count_ > 0 && !indexes_suspect_) {
      result = indexes_.Flush();
      const uint8_t clean[1] = {kCleanlyClosed};
      if (result == 0) result = base_.WriteAt(kCleanCloseOffset, clean);
    }
  }
  for (TableFile* file : {&base_, &values_, &index_file_}) {
    if (const int32_t r = file->Flush(); result == 0) result = r;
    if (const int32_t r = file->Close(); result == 0) result = r;
  }
  ResetClosed();
  return result;
}

void KrDatabaseImpl::ResetClosed() {
  base_.Close();
  values_.Close();
  index_file_.Close();
  indexes_.Unload();
  fields_.clear();
  record_.clear();
  path_.clear();
  open_ = false;
  read_only_ = false;
  loaded_record_ = kNoRecordNumber;
  new_record_ = editing_ = false;
  current_ = kNoRecordNumber;
  selected_ = -1;
  indexes_suspect_ = false;
  rebuilding_ = false;
  copy_offsets_.clear();
  values_from_copy_ = false;
  index_count_ = 0;
  next_record_ = kFirstRecord;
  dead_bytes_ = 0;
}

}  // namespace vo
