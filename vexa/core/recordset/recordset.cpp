/*
 * Keeps typed records in a table of the table store, beside a companion table that holds the field
 * and index definitions and the record count. Definitions gather while the recordset is closed;
 * creating the table writes them to both tables, and opening reads them back from the companion,
 * so the field list in use comes from disk. Setters and getters find a field by name, convert the
 * value to or from its stored form and go by a null bit per field, cached in null_flags_ until
 * Update stores it with the record. Close writes the count back and, for a temporary recordset,
 * deletes both tables.
 */
#include "vexa/core/recordset/recordset.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/store/table_format.h"
#include "vexa/core/text/native_path.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voRecordset";
constexpr char16_t kSchemaSuffix[] = u"VO";
// These column and index names are written into the companion table, so changing one stops
// ReadSchema and Close from working with tables already on disk.
constexpr char16_t kSchemaName[] = u"Name";
constexpr char16_t kSchemaType[] = u"Type";
constexpr char16_t kSchemaValue[] = u"Value";
constexpr char16_t kSchemaIndex[] = u"NameIndex";
constexpr int32_t kSchemaNameSize = 20;
constexpr int32_t kUnboundedSize = -1;
constexpr int32_t kRecordsetOpenMode = kOpenRecordset;
constexpr uint32_t kSignBit32 = 0x80000000u;
constexpr uint16_t kSignBit16 = 0x8000u;
// Stands in the count row while the table is open. Found there on opening, it means that no Close
// wrote the real count, and the records have to be counted.
constexpr int32_t kNoCount = -1;

// Values of the companion table's Type column, which tell its rows apart. They are kept on disk,
// so existing numbers must not change; int16_t matches the column's kKrInt16.
enum SchemaRow : int16_t { kRowIndex = 100, kRowField = 101, kRowNullFlags = 102, kRowCount = 103 };

// How each recordset type is kept in the table store: its size when created, its table type
// and the stored size (kGivenSize: the size given, unbounded when 0).
struct TypeRule {
  int32_t size;
  int32_t table_type;
  int32_t stored_size;
};
constexpr int32_t kGivenSize = -2;
constexpr int32_t kRefusedTableType = 13;
// Indexed directly by RecordsetType, so the rows must stay in the order of that enum, one for each
// value from 0 to kRsLastType. CreateField checks the range before it looks here. A boolean, type
// 11, finds the last row: size 1, kept as kKrBoolByte.
constexpr TypeRule kTypeRules[] = {
    {4, kRefusedTableType, kUnboundedSize},  // none
    {8, kKrBytes, kUnboundedSize},           // 64-bit integer as 8 bytes
    {kGivenSize, kKrText, kGivenSize},       // text
    {kGivenSize, kKrBytes, kGivenSize},      // byte string
    {4, kKrUInt32, kUnboundedSize},          // signed 32, sign bit inverted
    {4, kKrUInt32, kUnboundedSize},          // unsigned 32
    {2, kKrUInt16, kUnboundedSize},          // signed 16, sign bit inverted
    {2, kKrUInt16, kUnboundedSize},          // unsigned 16
    {4, kKrDouble, kUnboundedSize},          // float kept as a double
    {8, kKrDouble, kUnboundedSize},          // double
    {7, kKrText, 7},                         // compact date-time as printable text
    {1, kKrBoolByte, kUnboundedSize},        // boolean
};

// Where the registry form of a GUID puts a "-" among its 32 digits: 8-4-4-4-12.
constexpr size_t kGuidGroupStarts[] = {8, 12, 16, 20};

// Puts a dash before digits 8, 12, 16 and 20, counted from 0, so 32 digits become 38 characters
// with the braces. Lower-case a to f are raised; other characters pass unchanged.
std::u16string RegistryGuid() {
  const std::u16string hex = CreateGuidText();
  std::u16string out = u"{";
  for (size_t i = 0; i < hex.size(); ++i) {
    if (std::find(std::begin(kGuidGroupStarts), std::end(kGuidGroupStarts), i) !=
        std::end(kGuidGroupStarts)) {
      out += u'-';
    }
    char16_t c = hex[i];
    if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - u'a' + u'A');
    out += c;
  }
  return out + u"}";
}

// Lets BuildTablePath append a name directly. A folder that already ends in a backslash is left
// alone, and an empty one becomes a lone backslash.
std::u16string WithBackslash(std::u16string folder) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder;
}

KrValue IntegerValue(KrType type, int64_t value) {
  KrValue out;
  out.SetInteger(type, value);
  return out;
}

KrValue TextValue(std::u16string text) {
  KrValue out;
  out.SetText(std::move(text));
  return out;
}

// "a;b;c;" into its numbers; false when a ";" is missing.
bool ParseSchemaNumbers(const std::u16string& text, size_t count, std::vector<int64_t>* out) {
  size_t at = 0;
  // With count 2, "7;-1;" gives 7 and -1. A piece without digits gives 0, and anything after its
  // digits is skipped up to the ";". Numbers read before a missing ";" stay in the output.
  for (size_t i = 0; i < count; ++i) {
    const size_t cut = text.find(u';', at);
    if (cut == std::u16string::npos) return false;
    int64_t value = 0;
    bool negative = false;
    size_t k = at;
    if (k < cut && text[k] == u'-') {
      negative = true;
      ++k;
    }
    // Stopping once the value reaches INT32_MAX keeps a long run of digits from overflowing 64
    // bits: the largest value still multiplied is 2147483646, which gives at most 21474836469.
    for (; k < cut && text[k] >= u'0' && text[k] <= u'9' && value < INT32_MAX; ++k) {
      value = value * 10 + (text[k] - u'0');
    }
    out->push_back(negative ? -value : value);
    at = cut + 1;
  }
  return true;
}

int64_t ParseDecimal(const std::u16string& text) {
  std::vector<int64_t> numbers;
  // The added ";" lets a plain number such as "42" through the parser, which rejects a piece that
  // has no end mark. Empty text gives 0.
  ParseSchemaNumbers(text + u";", 1, &numbers);
  return numbers.empty() ? 0 : numbers[0];
}

}  // namespace

CvoRecordset::CvoRecordset() : table_(CreateKrDatabase()), fields_(this) { ResetFolder(); }

// Deletes a temporary table only if it was opened: Close returns at once on a closed recordset, so
// a table that was just created stays on disk. ClearTable depends on this.
CvoRecordset::~CvoRecordset() { Close(); }

// Derives the folder from temporary_, so it has to run after that flag changes. It also replaces a
// folder picked through UseDataFolder or UseTempFolder.
void CvoRecordset::ResetFolder() {
  folder_ = WithBackslash(temporary_ ? GetLibraryTempFolder() : GetDataFolder());
}

void CvoRecordset::UseDataFolder() { folder_ = WithBackslash(GetDataFolder()); }
void CvoRecordset::UseTempFolder() { folder_ = WithBackslash(GetLibraryTempFolder()); }

// Prefers the store's own native error to the result code, which is reported only when there is no
// native one. The return value is the same code in both cases, so callers can pass it on.
int32_t CvoRecordset::StoreError(int32_t result, KrDatabase* table, int32_t line) {
  const int32_t native = table != nullptr ? table->TakeLastNativeError() : 0;
  ReportError(kErrDbStore, kSource, line, nullptr, native != 0 ? native : result);
  return kErrDbStore;
}

void CvoRecordset::SetRecordTableLifetime(int32_t temporary) {
  ClearLastError();
  if (state_ != kClosed) {
    ReportError(kErrDbWrongState, kSource, __LINE__,
                u"Table must be inactive prior to calling SetRecordTableLifetime.");
    return;
  }
  // Exactly 1 means temporary; any other number, such as 2 or -1, gives a lasting table.
  temporary_ = temporary == 1;
  ResetFolder();
}

CvoFieldDef* CvoRecordset::CreateField(const char16_t* name, int32_t type, int32_t size) {
  ClearLastError();
  if (state_ != kClosed) {
    ReportError(kErrDbWrongState, kSource, __LINE__, u"Table must be inactive to create fields.");
    return nullptr;
  }
  if (name == nullptr) {
    ReportError(kErrDbFieldNameInvalid, kSource, __LINE__);
    return nullptr;
  }
  if (type < kRsNone || type > kRsLastType) {
    ReportError(kErrDbInvalidFieldType, kSource, __LINE__);
    return nullptr;
  }
  const TypeRule& rule = kTypeRules[type];
  // The field goes into two lists: fields_ later feeds the companion table, field_defs_ the data
  // table. The returned pointer belongs to fields_, so it must not be used after CreateTable has
  // emptied that list.
  CvoFieldDef* field = fields_.AddField(name);
  if (field == nullptr) return nullptr;
  field->type = type;
  field->size = rule.size == kGivenSize ? size : rule.size;
  int32_t stored = rule.stored_size;
  // A text field of size 50 gets a column of 50. Size 0 stays 0 in the definition but makes the
  // column unbounded.
  if (stored == kGivenSize) stored = size == 0 ? kUnboundedSize : size;
  field_defs_.push_back({name, rule.table_type, stored});
  return field;
}

void CvoRecordset::AddIndex(const char16_t* name, const char16_t* expression) {
  ClearLastError();
  if (state_ != kClosed) {
    ReportError(kErrDbWrongState, kSource, __LINE__, u"Table must be inactive to create Indexes.");
    return;
  }
  if (name == nullptr) {
    ReportError(kErrDbIndexNameInvalid, kSource, __LINE__);
    return;
  }
  if (expression == nullptr) {
    ReportError(kErrDbIndexExpressionInvalid, kSource, __LINE__);
    return;
  }
  // Recorded twice, as fields are: indexes_ is for the companion table, index_defs_ for creating
  // the data table.
  auto* pair = indexes_.Add();
  pair->first = name;
  pair->second = expression;
  index_defs_.push_back({name, expression});
}

// An empty name yields a fresh GUID-based path in the temp folder, so two calls with it give
// different paths and the result has to be kept. An absolute name comes back unchanged, which lets
// a path that was already built be passed in again.
std::u16string CvoRecordset::BuildTablePath(std::u16string_view name) const {
  if (name.empty()) {
    return GetLibraryTempFolder() + u"\\VO" + RegistryGuid();
  }
  if (IsAbsoluteTableName(name)) return std::u16string(name);
  return folder_ + std::u16string(name);
}

// Tests by opening the table through a separate handle, so table_ keeps its own state. Any failure
// to open counts as "does not exist".
bool CvoRecordset::TableExists(std::u16string_view name) {
  auto probe = CreateKrDatabase();
  if (probe->OpenTable(BuildTablePath(name), kRecordsetOpenMode) != 0) return false;
  probe->CloseTable();
  return true;
}

// The empty name makes CreateTable pick a unique path, which stays in table_path_ so that a later
// Open finds the table.
void CvoRecordset::CreateTemporaryTable() {
  SetRecordTableLifetime(1);
  CreateTable(u"");
}

void CvoRecordset::WriteSchema(const std::u16string& path) {
  schema_ = CreateKrDatabase();
  const std::u16string schema_path = path + kSchemaSuffix;
  int32_t r = schema_->CreateTable(schema_path,
                                   {{kSchemaName, kKrText, kSchemaNameSize},
                                    {kSchemaType, kKrInt16, kUnboundedSize},
                                    {kSchemaValue, kKrText, kUnboundedSize}},
                                   {{kSchemaIndex, kSchemaName}});
  if (r == 0) r = schema_->OpenTable(schema_path, kRecordsetOpenMode);
  // Adds one row. The shared r makes the first failure turn all later calls into no-ops, so the
  // error is reported once, after the last row.
  auto row = [&](const std::u16string& name, SchemaRow type, const std::u16string& value) {
    if (r != 0) return;
    schema_->NewRecord();
    r = schema_->SetFieldValue(kSchemaName, TextValue(name));
    if (r == 0) r = schema_->SetFieldValue(kSchemaType, IntegerValue(kKrInt16, type));
    if (r == 0) r = schema_->SetFieldValue(kSchemaValue, TextValue(value));
    if (r == 0) r = schema_->PostRecord();
  };
  const int32_t count = fields_.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const CvoFieldDef* field = fields_.GetAt(i);
    // Field 0 of type 2 and size 50 is written as "0;2;50;". ReadSchema expects these three
    // numbers in this order, each closed by ";".
    row(field->name, kRowField,
        DecimalText(i) + u";" + DecimalText(field->type) + u";" + DecimalText(field->size) + u";");
  }
  // Nine fields give "9;2;": the number of fields and the bytes their bits need. ReadSchema passes
  // over this row and works the size out from the field count.
  row(kNullFlagsField, kRowNullFlags,
      DecimalText(count) + u";" + DecimalText((count + 7) / 8) + u";");
  for (int32_t i = 0; i < indexes_.GetCount(); ++i) {
    const auto* pair = indexes_.GetAt(i);
    row(pair->first, kRowIndex, pair->second);
  }
  // A new table has no records, so the count starts as a true 0 and the first opening needs no
  // scan.
  row(kRecordCountRow, kRowCount, u"0");
  if (r != 0) StoreError(r, schema_.get(), __LINE__);
  schema_->CloseTable();
  schema_.reset();
}

void CvoRecordset::CreateTable(std::u16string_view name) {
  ClearLastError();
  if (field_defs_.empty()) {
    ReportError(kErrDbNoFields, kSource, __LINE__);
    return;
  }
  // The flags column is added to the table only, not to fields_, so it takes no field position and
  // has no null bit of its own. NullFlagBytes rounds up: 8 fields need 1 byte, 9 need 2.
  field_defs_.push_back({kNullFlagsField, kKrBytes, static_cast<int32_t>(NullFlagBytes())});
  const std::u16string path = BuildTablePath(name);
  // A temporary recordset skips this test. On refusal the flags column is taken off again, or a
  // second attempt would add it twice.
  if (!temporary_ && TableExists(path)) {
    field_defs_.pop_back();
    ReportError(kErrDbTableExists, kSource, __LINE__,
                u"Existing table must be deleted prior to creating a new table.");
    return;
  }
  const int32_t r = table_->CreateTable(path, field_defs_, index_defs_);
  field_defs_.clear();
  index_defs_.clear();
  if (r != 0) {
    StoreError(r, table_.get(), __LINE__);
    return;
  }
  table_path_ = path;
  WriteSchema(path);
  // The lists have done their work once the companion table is written; ReadSchema fills them
  // again from disk when the table is opened.
  fields_.RemoveAll();
  indexes_.RemoveAll();
}

// Without a table name, or when already temporary, the recordset works on a temporary table. The
// empty name passed on keeps a path that CreateTable has already set.
void CvoRecordset::Open() {
  if (!temporary_ && !table_name_.empty()) {
    OpenTable(table_name_);
    return;
  }
  temporary_ = true;
  ResetFolder();
  OpenTable(u"");
}

void CvoRecordset::OpenTable(std::u16string_view name) {
  ClearLastError();
  if (state_ != kClosed) {
    ReportError(kErrDbWrongState, kSource, __LINE__,
                u"Table must be closed prior to opening another.");
    return;
  }
  // An empty name reuses the path of a table created earlier and makes a new one only if there is
  // none.
  if (!name.empty() || table_path_.empty()) table_path_ = BuildTablePath(name);
  // Definitions still waiting mean that the table has not been created yet. With a name given, the
  // table at that path is deleted first, along with its records, and then created anew.
  if (!field_defs_.empty()) {
    if (!name.empty()) {
      DeleteTable(table_path_);
      if (LastErrorCode() != 0) return;
    }
    // CreateTable takes a view and assigns table_path_ itself, so it is given a copy rather than a
    // view of that member.
    const std::u16string path = table_path_;
    CreateTable(path);
    if (LastErrorCode() != 0) return;
  }
  if (table_->OpenTable(table_path_, kRecordsetOpenMode) != 0) {
    const std::u16string detail = u"Table could not be opened: " + table_path_;
    ReportError(kErrDbOpenTable, kSource, __LINE__, detail.c_str(), table_->TakeLastNativeError());
    return;
  }
  // Must be set before MoveFirst, which refuses a closed recordset. If reading the schema fails,
  // the state stays kOpen and Close is still needed to release the table.
  state_ = kOpen;
  ReadSchema();
  if (LastErrorCode() != 0) return;
  MoveFirst();
  // An empty table opens without error; eof_ and bof_ stay true to show that there is no record.
  if (LastErrorCode() == kErrDbNoCurrentRecord) ClearLastError();
}

// Rebuilds the field and index lists from the companion table, which then stays open until Close
// so that the count can be written back.
void CvoRecordset::ReadSchema() {
  schema_ = CreateKrDatabase();
  if (const int32_t r = schema_->OpenTable(table_path_ + kSchemaSuffix, kRecordsetOpenMode);
      r != 0) {
    StoreError(r, schema_.get(), __LINE__);
    schema_.reset();
    return;
  }
  fields_.RemoveAll();
  indexes_.RemoveAll();
  for (int32_t r = schema_->First(false); r == 0; r = schema_->Next(false)) {
    KrValue name;
    KrValue type;
    KrValue value;
    int32_t got = schema_->GetFieldValue(kSchemaName, &name);
    if (got == 0) got = schema_->GetFieldValue(kSchemaType, &type);
    if (got == 0) got = schema_->GetFieldValue(kSchemaValue, &value);
    if (got != 0) {
      StoreError(got, schema_.get(), __LINE__);
      return;
    }
    switch (type.Integer()) {
      case kRowIndex: {
        auto* pair = indexes_.Add();
        pair->first = name.Text();
        pair->second = value.Text();
        break;
      }
      case kRowField: {
        std::vector<int64_t> numbers;
        if (!ParseSchemaNumbers(value.Text(), 3, &numbers)) {
          ReportError(kErrDbSchemaCorrupt, kSource, __LINE__);
          return;
        }
        CvoFieldDef* field = fields_.AddField(name.Text());
        field->owner = this;
        field->index = static_cast<int32_t>(numbers[0]);
        field->type = static_cast<int32_t>(numbers[1]);
        field->size = static_cast<int32_t>(numbers[2]);
        break;
      }
      case kRowCount: {
        added_count_ = static_cast<int32_t>(ParseDecimal(value.Text()));
        // The last user never reached Close, so the stored count is unknown and the data table is
        // walked instead. OpenTable moves back to the first record afterwards.
        if (added_count_ == kNoCount) {
          CountRecords();
          ClearLastError();
        }
        // Marks the count as unknown on disk for as long as the table is open. If the process ends
        // before Close, the next opening finds -1 and counts.
        int32_t w = schema_->EditRecord();
        if (w == 0) w = schema_->SetFieldValue(kSchemaValue, TextValue(DecimalText(kNoCount)));
        if (w == 0) w = schema_->PostRecord();
        if (w != 0) {
          StoreError(w, schema_.get(), __LINE__);
          return;
        }
        break;
      }
      default:
        break;
    }
  }
  // Close looks up the count row by name, which needs this index selected.
  if (const int32_t r = schema_->SelectIndex(kSchemaIndex); r != 0) {
    StoreError(r, schema_.get(), __LINE__);
  }
  // Field bits follow the definition order, whatever order the rows came in.
  for (int32_t i = 0; i < fields_.GetCount(); ++i) {
    CvoFieldDef* field = fields_.GetAt(i);
    // An index outside the list would point past the null flags. With 3 fields, a stored index of
    // 7 is replaced by the field's position.
    if (field->index < 0 || field->index >= fields_.GetCount()) field->index = i;
  }
}

// The steps depend on their order: count row, companion table, data table, state, then deletion.
// The first error met is the one the caller sees, and closing goes on after it.
void CvoRecordset::Close() {
  if (state_ == kClosed) return;
  ClearLastError();
  int32_t first_error = 0;
  if (schema_ != nullptr) {
    // The count row: found by its name, and by its type among rows of that name.
    int32_t r = schema_->Seek({TextValue(kRecordCountRow)}, 0);
    while (r == 0) {
      KrValue type;
      r = schema_->GetFieldValue(kSchemaType, &type);
      if (r == 0 && type.Integer() == kRowCount) break;
      if (r == 0) r = schema_->SeekNext();
    }
    if (r != 0) {
      ReportError(kErrDbStore, kSource, __LINE__, u"Schema file record not found.  Data is corrupt",
                  r);
    } else {
      r = schema_->EditRecord();
      if (r == 0) r = schema_->SetFieldValue(kSchemaValue, TextValue(DecimalText(added_count_)));
      if (r == 0) r = schema_->PostRecord();
      if (r != 0) StoreError(r, schema_.get(), __LINE__);
    }
    // Kept because later steps may report errors of their own.
    first_error = LastErrorCode();
    schema_->CloseTable();
    schema_.reset();
  }
  fields_.RemoveAll();
  indexes_.RemoveAll();
  if (const int32_t r = table_->CloseTable(); r != 0 && first_error == 0) {
    first_error = StoreError(r, table_.get(), __LINE__);
  }
  // Has to come before the deletion below, since DeleteTable refuses the table of a recordset that
  // is not closed.
  state_ = kClosed;
  field_defs_.clear();
  index_defs_.clear();
  text_buffer_.clear();
  if (temporary_) {
    // DeleteTable clears the thread's error record, so an earlier failure is saved here and put
    // back afterwards.
    const ThreadErrorState kept = GetThreadErrorState();
    DeleteTable(table_path_);
    if (first_error != 0) GetThreadErrorState() = kept;
    // Being temporary lasts for one opening only. ResetFolder below then returns to the data
    // folder.
    temporary_ = false;
  }
  eof_ = bof_ = false;
  null_flags_.clear();
  ResetFolder();
  table_path_.clear();
}

// Works on any table, not just this recordset's own. The name is resolved first, so a relative
// name and a full path to the open table are both recognised, in upper or lower case.
void CvoRecordset::DeleteTable(std::u16string_view name) {
  ClearLastError();
  const std::u16string path = BuildTablePath(name);
  if (state_ != kClosed && EqualsIgnoreCase(path, table_path_)) {
    ReportError(kErrDbWrongState, kSource, __LINE__,
                u"Table must be closed prior to calling DeleteTable.");
    return;
  }
  int32_t r = DeleteTableFiles(path);
  // The companion table goes second and is left in place if the data table could not be deleted.
  if (r == 0) r = DeleteTableFiles(path + kSchemaSuffix);
  if (r != 0) ReportError(kErrDbStore, kSource, __LINE__, nullptr, r);
}

void CvoRecordset::SetIndexName(const char16_t* name) {
  ClearLastError();
  index_name_ = name == nullptr ? u"" : name;
  if (const int32_t r = table_->SelectIndex(index_name_); r != 0) {
    StoreError(r, table_.get(), __LINE__);
  }
}

// Empties the table by deleting and recreating it rather than removing records one at a time. The
// definitions are copied first, because Close drops them. A table that is already empty is left as
// it is.
void CvoRecordset::ClearTable() {
  ClearLastError();
  if (state_ == kClosed) return;
  if (table_->First(true) == kKrNoRecord) return;
  struct Def {
    std::u16string name;
    int32_t type;
    int32_t size;
  };
  std::vector<Def> defs;
  for (int32_t i = 0; i < fields_.GetCount(); ++i) {
    const CvoFieldDef* f = fields_.GetAt(i);
    defs.push_back({f->name, f->type, f->size});
  }
  std::vector<std::pair<std::u16string, std::u16string>> index_pairs;
  index_pairs.reserve(static_cast<size_t>(indexes_.GetCount()));
  for (int32_t i = 0; i < indexes_.GetCount(); ++i) index_pairs.push_back(*indexes_.GetAt(i));
  const std::u16string path = table_path_;
  const bool temporary = temporary_;
  temporary_ = false;  // the close must not delete the table
  Close();
  table_ = CreateKrDatabase();
  {
    // A second recordset does the rebuilding. It is never opened, so its destructor deletes
    // nothing even when it is marked temporary.
    CvoRecordset fresh;
    fresh.DeleteTable(path);
    for (const Def& d : defs) fresh.CreateField(d.name.c_str(), d.type, d.size);
    for (const auto& pair : index_pairs) fresh.AddIndex(pair.first.c_str(), pair.second.c_str());
    fresh.SetRecordTableLifetime(temporary ? 1 : 0);
    fresh.CreateTable(path);
    // The error record belongs to the thread, so a failure inside the other recordset shows here.
    // This recordset then stays closed.
    if (LastErrorCode() != 0) return;
  }
  // Restores the flag that was switched off for Close, so that the reopened table is again deleted
  // at the end if it was temporary.
  temporary_ = temporary;
  ResetFolder();
  OpenTable(path);
  added_count_ = 0;
}

std::u16string CvoRecordset::ReleaseTable(bool* was_temporary) {
  *was_temporary = temporary_;
  // Copied before Close clears it. With temporary_ off, Close leaves the tables on disk, and the
  // new owner decides about deleting them.
  std::u16string path = table_path_;
  temporary_ = false;
  Close();
  return path;
}

void CvoRecordset::AddNew() {
  ClearLastError();
  if (state_ == kClosed) {
    ReportError(kErrDbWrongState, kSource, __LINE__);
    return;
  }
  table_->NewRecord();
  state_ = kAdding;
  // A new record starts with each field null; storing a value clears that field's bit. Fields
  // never set therefore read as null later.
  null_flags_.assign(NullFlagBytes(), 0xFF);
}

void CvoRecordset::StoreNullFlags() {
  if (null_flags_.empty()) return;
  KrValue flags;
  flags.SetBytes(null_flags_);
  if (const int32_t r = table_->SetFieldValue(kNullFlagsField, flags); r != 0) {
    StoreError(r, table_.get(), __LINE__);
  }
}

void CvoRecordset::Update() {
  ClearLastError();
  // Fills the flag cache if no field was touched. StoreNullFlags writes nothing when the cache is
  // empty.
  GetNullFlags();
  for (int32_t i = 0; i < GetFieldCount(); ++i) {
    const CvoFieldDef* f = fields_.GetAt(i);
    if (f->type == kRsNone) SetNullFlag(f->index, false);
  }
  // The flags are a column of the same record, so they have to be set before it is posted.
  StoreNullFlags();
  if (LastErrorCode() != 0) return;
  if (const int32_t r = table_->PostRecord(); r != 0) {
    StoreError(r, table_.get(), __LINE__);
    return;
  }
  // Only a record begun by AddNew raises the count. If posting failed, the method has already
  // returned with kAdding and the flags still in place.
  if (state_ == kAdding) ++added_count_;
  state_ = kOpen;
  // The posted record is the current one.
  eof_ = bof_ = false;
  // The cache describes one record; dropping it makes the next access read the flags from the
  // table.
  null_flags_.clear();
}

void CvoRecordset::DeleteRecord(bool count_it) {
  ClearLastError();
  if (const int32_t r = table_->DeleteRecord(); r != 0) {
    StoreError(r, table_.get(), __LINE__);
    return;
  }
  // Passing false removes the record but leaves the running count as it was.
  if (count_it) --added_count_;
}

void CvoRecordset::MoveFirst() {
  ClearLastError();
  eof_ = bof_ = false;
  null_flags_.clear();
  if (state_ == kClosed) {
    ReportError(kErrDbWrongState, kSource, __LINE__);
    return;
  }
  // Moving gives up a record begun by AddNew: the state is no longer kAdding, so a later Update
  // does not count it as added.
  state_ = kOpen;
  const int32_t r = table_->First(true);
  if (r == kKrNoRecord) {
    // Both ends at once mean an empty table, whereas MoveNext sets only eof_ when it runs off the
    // end. Either way the thread's error record says that there is no current record, so a reading
    // loop ends with that error set.
    eof_ = bof_ = true;
    ReportError(kErrDbNoCurrentRecord, kSource, __LINE__);
  } else if (r != 0) {
    StoreError(r, table_.get(), __LINE__);
  }
}

void CvoRecordset::MoveNext() {
  ClearLastError();
  eof_ = bof_ = false;
  null_flags_.clear();
  state_ = state_ == kClosed ? kClosed : kOpen;
  const int32_t r = table_->Next(true);
  if (r == kKrNoRecord) {
    eof_ = true;
    ReportError(kErrDbNoCurrentRecord, kSource, __LINE__);
  } else if (r != 0) {
    StoreError(r, table_.get(), __LINE__);
  }
}

// Walks the whole table, so the cost grows with its size. The store's cursor ends past the last
// record while eof_ and the cached flags are not updated; call MoveFirst before reading fields.
int32_t CvoRecordset::CountRecords() {
  int32_t count = 0;
  for (int32_t r = table_->First(true); r == 0; r = table_->Next(true)) ++count;
  added_count_ = count;
  return count;
}

// Loads the current record's flags on first use and hands out the cache itself, so changes made
// through the reference are what Update stores. A set bit means null, and flags that cannot be
// read count as all null.
std::vector<uint8_t>& CvoRecordset::GetNullFlags() {
  if (null_flags_.empty()) {
    if (state_ == kAdding) {
      null_flags_.assign(NullFlagBytes(), 0xFF);
    } else {
      KrValue flags;
      if (table_->GetFieldValue(kNullFlagsField, &flags) == 0) null_flags_ = flags.Bytes();
    }
    // A short flags field (a damaged row) reads as all null rather than past its end.
    if (null_flags_.size() < NullFlagBytes()) null_flags_.resize(NullFlagBytes(), 0xFF);
  }
  return null_flags_;
}

// Changes the cache only; the table sees it at the next Update. Index 10 lies in byte 1 as bit 2,
// mask 0x04, so clearing it turns 0xFF into 0xFB. An index outside the flags is ignored.
void CvoRecordset::SetNullFlag(int32_t index, bool null) {
  std::vector<uint8_t>& flags = GetNullFlags();
  if (index < 0 || static_cast<size_t>(index / 8) >= flags.size()) return;
  const auto bit = static_cast<uint8_t>(1u << (index % 8));
  if (null) {
    flags[static_cast<size_t>(index / 8)] |= bit;
  } else {
    flags[static_cast<size_t>(index / 8)] &= static_cast<uint8_t>(~bit);
  }
}

bool CvoRecordset::IsNull(const std::u16string& name) {
  ClearLastError();
  const CvoFieldDef* field = fields_.Find(name);
  if (field == nullptr) return true;
  const std::vector<uint8_t>& flags = GetNullFlags();
  const auto at = static_cast<size_t>(field->index / 8);
  // An index without a bit counts as null. For index 10 the test shifts byte 1 right by 2 and
  // looks at the lowest bit.
  return field->index < 0 || at >= flags.size() || (flags[at] >> (field->index % 8) & 1) != 0;
}

void CvoRecordset::StoreValue(const std::u16string& name, const KrValue& value) {
  ClearLastError();
  const CvoFieldDef* field = fields_.Find(name);
  if (field == nullptr) return;
  // Uses the name from the definition, because the caller's may be a position such as "0", which
  // the store would not know as a column.
  if (const int32_t r = table_->SetFieldValue(field->name, value); r != 0) {
    StoreError(r, table_.get(), __LINE__);
    return;
  }
  // Done only after the store took the value, so a failed write leaves the field's null bit as it
  // was.
  SetNullFlag(field->index, false);
}

// Shared first step of the getters; the value lands in holder_, which the next load overwrites.
// False means that nothing could be read and the error is set, true with a null holder_ that the
// field is null.
bool CvoRecordset::LoadFieldValue(const std::u16string& name) {
  ClearLastError();
  holder_.SetNull();
  if (eof_ || bof_) {
    ReportError(kErrDbNoCurrentRecord, kSource, __LINE__);
    return false;
  }
  const CvoFieldDef* field = fields_.Find(name);
  if (field == nullptr) return false;
  if (IsNull(field->name)) return true;
  if (const int32_t r = table_->GetFieldValue(field->name, &holder_); r != 0) {
    StoreError(r, table_.get(), __LINE__);
    return false;
  }
  return true;
}

void CvoRecordset::SetString(const std::u16string& name, std::u16string_view text) {
  StoreValue(name, TextValue(std::u16string(text)));
}

// A null pointer stores zero bytes whatever n says, and the field then counts as set, not as null.
void CvoRecordset::SetBinary(const std::u16string& name, const uint8_t* bytes, size_t n) {
  KrValue value;
  value.SetBytes(bytes == nullptr ? std::vector<uint8_t>()
                                  : std::vector<uint8_t>(bytes, bytes + n));
  StoreValue(name, value);
}

void CvoRecordset::SetInt(const std::u16string& name, int32_t value) {
  // Inverting the sign bit makes unsigned order match signed order in the store: -1 becomes
  // 0x7FFFFFFF, 0 becomes 0x80000000 and 1 becomes 0x80000001. GetInt applies the same XOR to get
  // the value back.
  StoreValue(name, IntegerValue(kKrUInt32, static_cast<uint32_t>(value) ^ kSignBit32));
}

void CvoRecordset::SetUInt32(const std::u16string& name, uint32_t value) {
  StoreValue(name, IntegerValue(kKrUInt32, value));
}

void CvoRecordset::SetInt16(const std::u16string& name, int16_t value) {
  // As for 32 bits: -1 is stored as 0x7FFF and 0 as 0x8000.
  StoreValue(name, IntegerValue(kKrUInt16, static_cast<uint16_t>(value) ^ kSignBit16));
}

void CvoRecordset::SetUInt16(const std::u16string& name, uint16_t value) {
  StoreValue(name, IntegerValue(kKrUInt16, value));
}

void CvoRecordset::SetBoolean(const std::u16string& name, bool value) {
  StoreValue(name, IntegerValue(kKrBoolByte, value ? 1 : 0));
}

void CvoRecordset::SetDouble(const std::u16string& name, double value) {
  KrValue v;
  v.SetDouble(value);
  StoreValue(name, v);
}

void CvoRecordset::SetFloat(const std::u16string& name, float value) {
  // Each float fits a double exactly, so GetFloat gets the same number back when it narrows the
  // value.
  SetDouble(name, static_cast<double>(value));
}

void CvoRecordset::SetInt64(const std::u16string& name, int64_t value) {
  std::vector<uint8_t> bytes(sizeof(value));
  // Copies the 8 bytes in the machine's own order. GetInt64 copies them back the same way, so the
  // number survives only between machines of equal byte order.
  std::memcpy(bytes.data(), &value, sizeof(value));
  SetBinary(name, bytes.data(), bytes.size());
}

void CvoRecordset::SetDateTime(const std::u16string& name, const CvoDateTime& value) {
  const std::u16string text = value.ToPrintable();
  StoreValue(name, TextValue(text));
}

std::u16string CvoRecordset::GetString(const std::u16string& name) {
  if (!LoadFieldValue(name)) return u"";
  return holder_.Text();
}

// The pointer leads into text_buffer_ and holds until the next call, Close or the end of the
// recordset. Two fields cannot be held this way at once; GetString returns a copy instead.
const char16_t* CvoRecordset::GetStringBuffer(const std::u16string& name) {
  text_buffer_ = GetString(name);
  return text_buffer_.c_str();
}

void CvoRecordset::GetBinary(const std::u16string& name, CvoBinary* binary) {
  // If the field cannot be read, the caller's object keeps its old content.
  if (!LoadFieldValue(name) || binary == nullptr) return;
  binary->SetData(holder_.Bytes());
}

int32_t CvoRecordset::GetInt(const std::u16string& name) {
  // Null is tested first because the XOR would turn a plain 0 into -2147483648.
  if (!LoadFieldValue(name) || holder_.IsNull()) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(holder_.Integer()) ^ kSignBit32);
}

uint32_t CvoRecordset::GetUInt32(const std::u16string& name) {
  if (!LoadFieldValue(name)) return 0;
  return static_cast<uint32_t>(holder_.Integer());
}

int16_t CvoRecordset::GetInt16(const std::u16string& name) {
  // The same test as in GetInt: without it a 0 would come out as -32768.
  if (!LoadFieldValue(name) || holder_.IsNull()) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(holder_.Integer()) ^ kSignBit16);
}

uint16_t CvoRecordset::GetUInt16(const std::u16string& name) {
  if (!LoadFieldValue(name)) return 0;
  return static_cast<uint16_t>(holder_.Integer());
}

bool CvoRecordset::GetBoolean(const std::u16string& name) {
  if (!LoadFieldValue(name)) return false;
  return holder_.Integer() != 0;
}

double CvoRecordset::GetDouble(const std::u16string& name) {
  if (!LoadFieldValue(name)) return 0.0;
  return holder_.Double();
}

float CvoRecordset::GetFloat(const std::u16string& name) {
  return static_cast<float>(GetDouble(name));
}

int64_t CvoRecordset::GetInt64(const std::u16string& name) {
  if (!LoadFieldValue(name)) return 0;
  const std::vector<uint8_t>& bytes = holder_.Bytes();
  // Fewer than 8 bytes, which SetBinary can leave in a field, give 0 instead of a read past the
  // end.
  if (bytes.size() < sizeof(int64_t)) return 0;
  int64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof(value));
  return value;
}

CvoDateTime CvoRecordset::GetDateTime(const std::u16string& name) {
  CvoDateTime value;
  // When the field cannot be read, the caller gets a default-constructed value and finds the
  // reason in the error record.
  if (!LoadFieldValue(name)) return value;
  value.FromPrintable(holder_.Text());
  return value;
}

}  // namespace vo
