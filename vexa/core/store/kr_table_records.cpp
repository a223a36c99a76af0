/*
 * Moves between the records of an open table, reads and changes their fields, and writes the
 * result to the record file, the value file and the indexes. One record at a time sits in record_,
 * and loaded_record_ tells which one it is. Changes wait in the field's own edit buffer until
 * PostRecord copies them over, so up to then record_ still yields the stored index keys. Moves and
 * seeks drop pending changes through CheckState and set current_. EditRecord or NewRecord then
 * opens a record for SetFieldValue, and PostRecord or DeleteRecord ends the edit.
 */
#include <algorithm>
#include <cstring>

#include "vexa/core/store/kr_database_impl.h"

namespace vo {
namespace {

using namespace table_file;  // NOLINT: the stored layout's names

// Integer slots hold the most significant byte first: the bytes 01 02 give 258. No sign is applied
// here; Decode leaves that to KrValue::SetInteger.
uint64_t LoadBig(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (uint8_t b : bytes) value = value << 8 | b;
  return value;
}

// Fills from the last byte backwards and drops the high bits that do not fit, so -2 in a two-byte
// slot becomes FF FE.
void StoreBig(std::span<uint8_t> bytes, uint64_t value) {
  for (size_t i = bytes.size(); i-- > 0;) {
    bytes[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// The terminating zero unit is part of the stored text, so even an empty string takes two bytes.
std::vector<uint8_t> TextBytes(const std::u16string& text) {
  std::vector<uint8_t> out;
  AppendUtf16Le(out, text);
  AppendLe16(out, 0);
  return out;
}

}  // namespace

// Reading the code clears it, so a second call in a row gives 0.
int32_t KrDatabaseImpl::TakeLastNativeError() {
  const int32_t native = native_error_;
  native_error_ = 0;
  return native;
}

int32_t KrDatabaseImpl::GetRecordNumber(int64_t* number) const {
  *number = current_;
  return 0;
}

// The count comes from next_record_, which deletes do not lower, so slots of deleted records are
// included.
int32_t KrDatabaseImpl::GetRecordSlotCount(uint32_t* count, bool flag) {
  if (!flag) return kKrNotSupported;
  *count = next_record_;
  return 0;
}

// Loads a record into record_ unless it is there already. Callers that change the stored record
// must reset loaded_record_, or the old bytes would be served again.
int32_t KrDatabaseImpl::ReadRecord(uint32_t record) {
  if (loaded_record_ == record) return 0;
  // Cleared before the read, so that a failed read, which may have overwritten part of record_, is
  // not taken for a loaded record later.
  loaded_record_ = kNoRecordNumber;
  const int32_t r = base_.ReadAt(RecordOffset(record), record_);
  if (r != 0) return r;
  loaded_record_ = record;
  // copy_offsets_ is keyed by the file position of a variable field's slot, that is, record start
  // plus slot offset. Where it has an entry, the value offset just read is replaced in memory, and
  // the rest of the code follows the replacement.
  if (!copy_offsets_.empty()) {
    for (const Field& field : fields_) {
      if (!field.variable) continue;
      const auto moved = copy_offsets_.find(RecordOffset(record) + field.slot_offset);
      if (moved != copy_offsets_.end()) StoreLe32(record_, field.slot_offset, moved->second);
    }
  }
  return 0;
}

int32_t KrDatabaseImpl::ReadStatus(uint32_t record, uint8_t* status) {
  return base_.ReadAt(RecordOffset(record), std::span(status, kStatusSize));
}

// Checks a value's place before its bytes are read: the offset must lie past the file's lead, and
// both the length word and the data it announces must end inside the file. A damaged length is
// thus refused before LoadValue allocates memory for it.
int32_t KrDatabaseImpl::ValueLength(uint32_t offset, uint32_t* length) {
  const int64_t size = values_.Size();
  if (offset < kValueFileLead || size < 0 ||
      offset + kValueLengthWord > static_cast<uint64_t>(size)) {
    return kKrShortTransfer;
  }
  uint8_t word[kValueLengthWord];
  if (const int32_t r = values_.ReadAt(offset, word); r != 0) return r;
  *length = LoadLe32(word, 0);
  // The length is widened to 64 bits before it is added, so a huge length word cannot wrap around
  // and pass the check.
  if (offset + kValueLengthWord + uint64_t{*length} > static_cast<uint64_t>(size)) {
    return kKrShortTransfer;
  }
  return 0;
}

int32_t KrDatabaseImpl::LoadValue(uint32_t offset, std::vector<uint8_t>* data) {
  uint32_t length = 0;
  if (const int32_t r = ValueLength(offset, &length); r != 0) return r;
  data->assign(length, 0);
  // The stream stands right after the length word.
  return values_.ReadAt(uint64_t{offset} + kValueLengthWord, *data);
}

// Abandons the pending edit and forgets the cached variable values; it does not post anything.
// record_ and loaded_record_ stay as they are, so the loaded record can be used again without a
// read.
int32_t KrDatabaseImpl::CheckState() {
  for (Field& field : fields_) {
    field.modified = false;
    field.edit.clear();
    field.loaded.reset();
  }
  new_record_ = editing_ = false;
  return 0;
}

// Starts from an all-zero buffer, in which a variable field's offset 0 means no value. The buffer
// no longer mirrors a stored record, hence the reset of loaded_record_; the record number is
// chosen in PostRecord.
int32_t KrDatabaseImpl::NewRecord() {
  CheckState();
  loaded_record_ = kNoRecordNumber;
  new_record_ = true;
  current_ = kNoRecordNumber;
  std::fill(record_.begin(), record_.end(), 0);
  return 0;
}

// Opens the current record for editing. A pending new record is left alone, but a second call
// during an edit discards the changes made so far, because CheckState runs again.
int32_t KrDatabaseImpl::EditRecord() {
  if (new_record_) return 0;
  if (!open_ || !IsRecordNumber(current_)) {
    return Refuse(kNativeRecordNumberRange, kKrWrongState);
  }
  CheckState();
  if (const int32_t r = ReadRecord(static_cast<uint32_t>(current_)); r != 0) return r;
  if (record_[0] != kRecordLive) return kKrRecordDeleted;
  editing_ = true;
  return 0;
}

// Walks record numbers by step, +1 or -1, and skips records that are not live. If the walk runs
// off either end, current_ keeps its former value. With records 4 and 5 deleted, going forward
// from 4 lands on 6.
int32_t KrDatabaseImpl::MoveInTable(int64_t from, int step) {
  for (int64_t r = from; r >= kFirstRecord && r < next_record_; r += step) {
    // The whole record: the next read of a field needs it anyway.
    if (const int32_t result = ReadRecord(static_cast<uint32_t>(r)); result != 0) return result;
    if (record_[0] == kRecordLive) {
      current_ = r;
      return 0;
    }
  }
  return kKrNoRecord;
}

// An index node number is used directly as the record number, so it must lie between kFirstRecord
// and next_record_ - 1. A number outside that range is reported as corruption under the index's
// name.
int32_t KrDatabaseImpl::TakeFound(const IndexPosition& found) {
  if (found.node >= next_record_ || found.node < kFirstRecord) {
    IndexCorrupt(indexes_.definition(static_cast<size_t>(selected_)).name);
  }
  current_ = found.node;
  return 0;
}

int32_t KrDatabaseImpl::MoveInIndex(bool forward) {
  if (!IsRecordNumber(current_)) return kKrNoRecord;
  // The place is found again from the current record's key and number, so that posts and
  // deletes since the last move cannot leave the walk behind.
  if (const int32_t r = ReadRecord(static_cast<uint32_t>(current_)); r != 0) return r;
  const size_t index = static_cast<size_t>(selected_);
  // The record number is part of the position because several records may share a key; the key
  // alone would not tell which of them the walk stands on.
  const IndexPosition from{KeyOf(index), static_cast<uint32_t>(current_)};
  IndexPosition found;
  const int32_t r =
      forward ? indexes_.After(index, from, &found) : indexes_.Before(index, from, &found);
  if (r != 0) return r;
  return TakeFound(found);
}

int32_t KrDatabaseImpl::First(bool use_index) {
  CheckState();
  // With next_record_ still at kFirstRecord no record has been stored, so neither the index nor
  // the table is searched.
  if (next_record_ <= kFirstRecord) return kKrNoRecord;
  if (use_index && selected_ >= 0) {
    IndexPosition found;
    if (const int32_t r = indexes_.First(static_cast<size_t>(selected_), &found); r != 0) {
      return r;
    }
    return TakeFound(found);
  }
  return MoveInTable(kFirstRecord, 1);
}

int32_t KrDatabaseImpl::Last(bool use_index) {
  CheckState();
  if (next_record_ <= kFirstRecord) return kKrNoRecord;
  if (use_index && selected_ >= 0) {
    IndexPosition found;
    if (const int32_t r = indexes_.Last(static_cast<size_t>(selected_), &found); r != 0) {
      return r;
    }
    return TakeFound(found);
  }
  // next_record_ is one past the highest number in use, so the backward walk starts just below it.
  return MoveInTable(int64_t{next_record_} - 1, -1);
}

// Steps from current_, in key order when an index is selected and asked for, otherwise in record
// number order. Without a current record it reports kKrNoRecord and does not start from the first
// one.
int32_t KrDatabaseImpl::Next(bool use_index) {
  CheckState();
  if (!IsRecordNumber(current_)) return kKrNoRecord;
  if (use_index && selected_ >= 0) return MoveInIndex(true);
  return MoveInTable(current_ + 1, 1);
}

int32_t KrDatabaseImpl::Previous(bool use_index) {
  CheckState();
  if (!IsRecordNumber(current_)) return kKrNoRecord;
  if (use_index && selected_ >= 0) return MoveInIndex(false);
  return MoveInTable(current_ - 1, -1);
}

// Reads just the status; the record itself is loaded when a field is asked for. current_ is set
// before the status is known, so it names the requested record even when that turns out to be
// deleted.
int32_t KrDatabaseImpl::GoToRecord(uint32_t number, bool flag) {
  if (!flag) return kKrNotSupported;
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (!IsRecordNumber(number)) return Refuse(kNativeRecordNumberRange, kKrBadArgument);
  CheckState();
  current_ = number;
  uint8_t status = 0;
  if (const int32_t r = ReadStatus(number, &status); r != 0) return r;
  if (status != kRecordLive) return Refuse(kNativeRecordDeleted, kKrWrongState);
  return 0;
}

int32_t KrDatabaseImpl::SelectIndex(std::u16string_view name) {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  // An empty name returns to table order. The current record is kept whichever order is chosen,
  // and the next move goes on from it.
  if (name.empty()) {
    selected_ = -1;
    return 0;
  }
  const int32_t found = indexes_.Find(name);
  if (found < 0) return Refuse(kNativeIndexName, kKrBadArgument);
  selected_ = found;
  return 0;
}

// Joins the slots of the index's fields, in index order, as they stand in record_. The result
// therefore depends on when it is called: before PostRecord copies the edits it is the old key,
// afterwards the new one.
std::vector<uint8_t> KrDatabaseImpl::KeyOf(size_t index) const {
  std::vector<uint8_t> key;
  for (uint16_t f : indexes_.definition(index).fields) {
    const Field& field = fields_[f];
    key.insert(key.end(), record_.begin() + static_cast<ptrdiff_t>(field.slot_offset),
               record_.begin() + static_cast<ptrdiff_t>(field.slot_offset + field.slot_size));
  }
  return key;
}

// True when an edited field is part of the index. PostRecord leaves the other indexes alone for an
// edited record, as their keys cannot have changed.
bool KrDatabaseImpl::IndexTouched(size_t index) const {
  const std::vector<uint16_t>& f = indexes_.definition(index).fields;
  return std::any_of(f.begin(), f.end(), [this](uint16_t n) { return fields_[n].modified; });
}

// Finds the first index entry at or after the key. The caller must give one value per index field,
// each of exactly the field's type, so a null is refused.
int32_t KrDatabaseImpl::Seek(const std::vector<KrValue>& key, int32_t mode) {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (selected_ < 0) return Refuse(kNativeNoIndexSelected, kKrWrongState);
  CheckState();
  // The position is given up before the key is checked, so a bad key or a miss leaves no current
  // record.
  current_ = kNoRecordNumber;
  const IndexDefinition& def = indexes_.definition(static_cast<size_t>(selected_));
  if (key.size() != def.fields.size()) return kKrBadArgument;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < key.size(); ++i) {
    const Field& field = fields_[def.fields[i]];
    if (key[i].type() != field.type) return kKrBadArgument;
    std::vector<uint8_t> encoded;
    // The same encoding as for stored slots, which makes these bytes comparable with what KeyOf
    // returns.
    if (const int32_t r = EncodeFixed(field, key[i], &encoded); r != 0) return r;
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  if (bytes.size() != def.key_length) return kKrBadArgument;
  IndexPosition found;
  if (const int32_t r = indexes_.LowerBound(static_cast<size_t>(selected_), bytes, &found);
      r != 0) {
    return r;
  }
  // An exact seek accepts the found entry only if its key is equal; kSeekNearest also takes the
  // next higher one. With keys 10 and 20, seeking 15 exactly finds nothing, while the nearest seek
  // lands on 20.
  seek_exact_ = mode != kSeekNearest;
  if (seek_exact_ && found.key != bytes) return kKrNoRecord;
  // Kept for SeekNext, which compares later records with it.
  seek_key_ = std::move(bytes);
  return TakeFound(found);
}

// Goes one entry further in the selected index. After an exact seek the walk ends at the first
// different key: with keys 5, 5 and 7, a seek for 5 can be followed by one successful call, and
// the next gives kKrNoRecord and leaves no current record.
int32_t KrDatabaseImpl::SeekNext() {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (selected_ < 0) return Refuse(kNativeNoIndexSelected, kKrWrongState);
  CheckState();
  const int64_t from = current_;
  current_ = kNoRecordNumber;
  if (!IsRecordNumber(from)) return kKrNoRecord;
  current_ = from;
  const int32_t r = MoveInIndex(true);
  if (r != 0) {
    current_ = kNoRecordNumber;
    return r;
  }
  if (seek_exact_) {
    if (const int32_t read = ReadRecord(static_cast<uint32_t>(current_)); read != 0) return read;
    if (KeyOf(static_cast<size_t>(selected_)) != seek_key_) {
      current_ = kNoRecordNumber;
      return kKrNoRecord;
    }
  }
  return 0;
}

// Turns slot bytes, or the bytes of a variable value, into a typed value. No bytes at all means
// null, which is how a variable field with offset 0 arrives here.
int32_t KrDatabaseImpl::Decode(const Field& field, std::span<const uint8_t> bytes, KrValue* value) {
  value->SetNull();
  if (bytes.empty()) return 0;
  switch (field.type) {
    case kKrByte:
    case kKrBoolByte:
    case kKrInt16:
    case kKrUInt16:
    case kKrInt32:
    case kKrUInt32:
      // SetInteger cuts the number to the type's width and restores the sign: FF FE in a kKrInt16
      // slot loads as 65534 and becomes -2. Integer slots have no null form, so a zeroed one reads
      // as 0.
      value->SetInteger(static_cast<KrType>(field.type), static_cast<int64_t>(LoadBig(bytes)));
      return 0;
    case kKrDouble: {
      uint64_t bits = 0;
      // Doubles are stored least significant byte first, unlike the integers above.
      for (size_t i = 0; i < sizeof(bits); ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
      double real = 0;
      std::memcpy(&real, &bits, sizeof(real));
      value->SetDouble(real);
      return 0;
    }
    case kKrText: {
      std::u16string text;
      for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const char16_t c = LoadLe16(bytes, at);
        // The first zero unit ends the text, which also cuts off the padding of a fixed slot. Text
        // with nothing before it reads as null, so an empty string does not come back as an empty
        // string.
        if (c == 0) break;
        text += c;
      }
      if (!text.empty()) value->SetText(std::move(text));
      return 0;
    }
    case kKrDateTime:
    case kKrTimeSpan:
    case kKrBytes:
      // These types are stored in KrValue's byte form, whose first byte is the type. A zeroed slot
      // starts with kKrNull and so reads as null.
      if (bytes[0] == kKrNull) return 0;
      return value->FromByteForm(bytes) == 0 ? 0 : kKrShortTransfer;
    default:
      return Refuse(kNativeBadFieldType, kKrBadArgument);
  }
}

// Returns the pending edit if there is one, otherwise the stored value. Outside an edit it calls
// EditRecord first, so merely reading a field leaves the record in the editing state.
int32_t KrDatabaseImpl::GetFieldValue(std::u16string_view name, KrValue* value) {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (!Pending()) {
    if (const int32_t r = EditRecord(); r != 0) return r;
  }
  const int32_t found = FindField(name);
  if (found < 0) return Refuse(kNativeNoSuchField, kKrBadArgument);
  Field& field = fields_[static_cast<size_t>(found)];
  if (field.modified) return Decode(field, field.edit, value);
  const std::span<const uint8_t> slot(record_.data() + field.slot_offset, field.slot_size);
  if (!field.variable) return Decode(field, slot, value);
  // The variable value is read from the value file once and kept until CheckState drops it.
  // StoreVariable also takes the old length from this copy.
  if (!field.loaded) {
    std::vector<uint8_t> data;
    const uint32_t offset = LoadLe32(slot, 0);
    if (offset != 0) {
      if (const int32_t r = LoadValue(offset, &data); r != 0) return r;
    }
    field.loaded = std::move(data);
  }
  return Decode(field, *field.loaded, value);
}

// The size is -1 for types other than text and bytes. For a fixed field it is the capacity; for a
// variable one it is the length of the current record's value, which has to be read, or 0 without
// a record.
int32_t KrDatabaseImpl::GetFieldInfo(int32_t number, std::u16string* name, int32_t* type,
                                     int32_t* size) {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (number < 0 || number >= GetFieldCount()) {
    return Refuse(kNativeFieldNumberRange, kKrBadArgument);
  }
  const Field& field = fields_[static_cast<size_t>(number)];
  *name = field.name;
  *type = field.type;
  *size = -1;
  if (field.type == kKrByte || field.type == kKrByteValue) {
    return Refuse(kNativeBadFieldType, kKrBadArgument);
  }
  if (field.type != kKrText && field.type != kKrBytes) return 0;
  // Text gives up one zero unit and bytes give up five bytes, one for the type and four for the
  // length. A 22-byte text slot thus holds 10 units, and a 37-byte one for bytes holds 32 bytes.
  if (!field.variable) {
    *size = static_cast<int32_t>(field.type == kKrText ? (field.slot_size - 1) / 2
                                                       : field.slot_size - 5);
    return 0;
  }
  KrValue value;
  *size = 0;
  if (IsRecordNumber(current_) || Pending()) {
    if (const int32_t r = GetFieldValue(field.name, &value); r != 0) return r;
  }
  *size = static_cast<int32_t>(field.type == kKrText ? value.Text().size() : value.Bytes().size());
  return 0;
}

// Builds the complete slot image, zero-filled behind the value, so that no remains of a longer old
// value survive the copy and equal values give equal key bytes. Seek uses it for keys,
// SetFieldValue for edits.
int32_t KrDatabaseImpl::EncodeFixed(const Field& field, const KrValue& value,
                                    std::vector<uint8_t>* out) {
  out->assign(field.slot_size, 0);
  const bool same = value.type() == field.type;
  switch (field.type) {
    case kKrByte:
    case kKrBoolByte:
    case kKrInt16:
    case kKrUInt16:
    case kKrInt32:
    case kKrUInt32:
      // A value of another type, null included, is stored as 0.
      StoreBig(*out, same ? static_cast<uint64_t>(value.Integer()) : 0);
      return 0;
    case kKrDouble: {
      uint64_t bits = 0;
      const double real = value.Double();
      std::memcpy(&bits, &real, sizeof(bits));
      for (size_t i = 0; i < sizeof(bits); ++i) (*out)[i] = static_cast<uint8_t>(bits >> (8 * i));
      return 0;
    }
    case kKrText: {
      const std::vector<uint8_t> text = TextBytes(value.Text());
      // The terminator counts too: 11 units need 24 bytes and are refused by a 22-byte slot. Text
      // is not cut to fit.
      if (text.size() > out->size()) return Refuse(kNativeBadFieldType, kKrBadArgument);
      std::copy(text.begin(), text.end(), out->begin());
      return 0;
    }
    case kKrDateTime:
    case kKrTimeSpan:
    case kKrBytes: {
      if (value.IsNull()) return 0;
      const std::vector<uint8_t> form = value.ToByteForm();
      if (form.size() > out->size()) return Refuse(kNativeBadFieldType, kKrBadArgument);
      std::copy(form.begin(), form.end(), out->begin());
      return 0;
    }
    default:
      return Refuse(kNativeBadFieldType, kKrBadArgument);
  }
}

// Needs an edit opened by EditRecord or NewRecord. The encoded bytes go to field.edit, not to
// record_, since PostRecord still needs the old key bytes to take the record out of its indexes.
int32_t KrDatabaseImpl::SetFieldValue(std::u16string_view name, const KrValue& value) {
  if (!open_ || !Pending()) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  const int32_t found = FindField(name);
  if (found < 0) return Refuse(kNativeNoSuchField, kKrBadArgument);
  Field& field = fields_[static_cast<size_t>(found)];
  std::vector<uint8_t> bytes;
  if (field.variable) {
    // A null leaves bytes empty, which StoreVariable turns into offset 0. A value of another type
    // is stored as a lone terminator, which reads back as null.
    if (field.type == kKrText) {
      if (value.type() == kKrText) bytes = TextBytes(value.Text());
      if (value.type() != kKrText && !value.IsNull()) bytes = TextBytes(u"");
    } else if (!value.IsNull()) {
      bytes = value.ToByteForm();
    }
    if (bytes.size() > kMaxRecordLength) return Refuse(kNativeBadFieldType, kKrBadArgument);
  } else if (const int32_t r = EncodeFixed(field, value, &bytes); r != 0) {
    return r;
  }
  field.edit = std::move(bytes);
  field.modified = true;
  return 0;
}

// Writes a modified variable-length value to ".v" and its offset into the record's slot.
int32_t KrDatabaseImpl::StoreVariable(Field& field, size_t slot_offset) {
  const uint32_t old_offset = LoadLe32(record_, slot_offset);
  uint32_t old_length = 0;
  // The old length decides whether the place can be reused. It comes from the cached value if the
  // field was read, otherwise from the length word in the file.
  if (!new_record_ && old_offset != 0) {
    if (field.loaded) {
      old_length = static_cast<uint32_t>(field.loaded->size());
    } else if (const int32_t r = ValueLength(old_offset, &old_length); r != 0) {
      return r;
    }
  }
  const auto new_length = static_cast<uint32_t>(field.edit.size());
  // An empty value takes no room in the file: offset 0 stands for it, and the old data bytes are
  // counted as dead.
  if (new_length == 0) {
    StoreLe32(record_, slot_offset, 0);
    dead_bytes_ += old_length;
    return 0;
  }
  std::vector<uint8_t> entry;
  AppendLe32(entry, new_length);
  entry.insert(entry.end(), field.edit.begin(), field.edit.end());
  // A value that is no longer than the old one overwrites it, and the slot keeps its offset. Going
  // from 20 bytes to 12 adds 8 to dead_bytes_; since the length word now says 12, a later value of
  // 20 bytes is appended.
  if (new_length <= old_length && old_offset != 0) {
    if (const int32_t r = values_.WriteAt(old_offset, entry); r != 0) return r;
    dead_bytes_ += old_length - new_length;
    return 0;
  }
  uint64_t at = 0;
  if (const int32_t r = values_.Append(entry, &at); r != 0) return r;
  // The slot has 32 bits for the offset, so a value that starts beyond that range cannot be
  // referred to.
  if (at > UINT32_MAX) return kKrShortTransfer;
  StoreLe32(record_, slot_offset, static_cast<uint32_t>(at));
  dead_bytes_ += old_length;
  return 0;
}

// Writes the pending record in a fixed order: old keys out, values stored, record written, new
// keys in, record count raised, files flushed. The first error skips the remaining steps, and the
// edit is dropped in either case.
int32_t KrDatabaseImpl::PostRecord() {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (!Pending()) return 0;
  if (read_only_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  int32_t result = 0;
  const bool indexed = indexes_.count() > 0;
  // Set before the first index change and cleared only after the last flush, so a failure in
  // between leaves the indexes marked as suspect.
  if (indexed) indexes_suspect_ = true;
  if (editing_) {
    for (size_t i = 0; i < indexes_.count() && result == 0; ++i) {
      if (IndexTouched(i)) {
        // Must run before the edits are copied into record_, because KeyOf has to give the key
        // under which the record is filed now.
        result = indexes_.Remove(i, static_cast<uint32_t>(current_), KeyOf(i));
      }
    }
  }
  uint32_t number = editing_ ? static_cast<uint32_t>(current_) : next_record_;
  // A record and its index node share one number, so with indexes present the free node decides
  // where a new record goes. That may be the slot of a deleted record.
  if (result == 0 && new_record_ && indexed) result = indexes_.PeekFreeNode(GrowthRow(), &number);
  // A number beyond next_record_ would leave a gap of slots that were never written.
  if (result == 0 && new_record_ && number > next_record_) result = kKrWrongState;
  for (Field& field : fields_) {
    if (result != 0 || !field.modified) continue;
    if (field.variable) {
      result = StoreVariable(field, field.slot_offset);
    } else {
      std::copy(field.edit.begin(), field.edit.end(),
                record_.begin() + static_cast<ptrdiff_t>(field.slot_offset));
    }
  }
  if (result == 0) {
    record_[0] = kRecordLive;
    result = base_.WriteAt(RecordOffset(number), record_);
  }
  for (size_t i = 0; i < indexes_.count() && result == 0; ++i) {
    // record_ now holds the new bytes, so KeyOf gives the new key. A new record enters all
    // indexes, an edited one just those it was removed from.
    if (new_record_ || IndexTouched(i)) result = indexes_.Insert(i, number, KeyOf(i), GrowthRow());
  }
  // The count grows only when the record took the slot at the end, not when it reused an earlier
  // one. It is stepped back if it could not be stored, so memory does not run ahead of the file.
  if (result == 0 && number >= next_record_) {
    ++next_record_;
    result = WriteNextRecord();
    if (result != 0) --next_record_;
  }
  if (result == 0) result = base_.Flush();
  if (result == 0) result = values_.Flush();
  if (result == 0) result = indexes_.Flush();
  // After a failure record_ may hold a mix of old and new bytes; only a complete post makes it
  // valid as the loaded record again.
  loaded_record_ = kNoRecordNumber;
  if (result == 0) {
    indexes_suspect_ = false;
    current_ = number;
    loaded_record_ = number;
  }
  CheckState();
  return result;
}

// Marks the current record as deleted and takes it out of the indexes. current_ stays on it, so
// Next and Previous can go on from there.
int32_t KrDatabaseImpl::DeleteRecord() {
  if (!open_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (read_only_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
  if (!editing_) {
    if (new_record_) return Refuse(kNativeNotOpenOrNotEditing, kKrWrongState);
    if (const int32_t r = EditRecord(); r != 0) return r;
  }
  const auto number = static_cast<uint32_t>(current_);
  int32_t result = 0;
  if (indexes_.count() > 0) indexes_suspect_ = true;
  for (size_t i = 0; i < indexes_.count() && result == 0; ++i) {
    // Pending edits do not disturb this: they have not reached record_, so KeyOf still gives the
    // stored keys.
    result = indexes_.Remove(i, number, KeyOf(i));
  }
  for (const Field& field : fields_) {
    if (result != 0 || !field.variable) continue;
    const uint32_t offset = LoadLe32(record_, field.slot_offset);
    uint32_t length = 0;
    // An unreadable length is passed over, so a damaged value does not keep its record from being
    // deleted; its bytes are merely not counted.
    if (offset != 0 && ValueLength(offset, &length) == 0) dead_bytes_ += length;
  }
  loaded_record_ = kNoRecordNumber;
  if (result == 0) {
    // Just the status is overwritten. The key fields remain in the slot, and MoveInIndex can still
    // read them to find its place.
    const uint8_t status[kStatusSize] = {kRecordDeleted};
    result = base_.WriteAt(RecordOffset(number), status);
  }
  if (result == 0) result = base_.Flush();
  if (result == 0) result = indexes_.Flush();
  if (result == 0) indexes_suspect_ = false;
  CheckState();
  return result;
}

}  // namespace vo
