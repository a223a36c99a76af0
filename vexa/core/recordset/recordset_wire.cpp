#include <cstring>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/recordset/recordset.h"
#include "vexa/core/store/table_format.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voRecordsetStream";
constexpr uint8_t kRecordMarker = 0x7E;  // "~"
constexpr uint8_t kEndMarker = 0x24;     // "$"
constexpr uint64_t kMaxValueBytes = table_file::kMaxRecordLength;
enum WriteState : int32_t { kHead = 1, kRows = 2, kDone = 3 };

int32_t Fail(int32_t code, int32_t line, const char16_t* message = nullptr) {
  ReportError(code, kSource, line, message);
  return code;
}

// One field's value as it travels.
int32_t WriteValue(CvoRecordset* rs, CvoStreamWrapper* w, const CvoFieldDef& f) {
  switch (f.type) {
    case kRsInt64:
      return w->WriteBig(rs->GetInt64(f.name));
    case kRsText: {
      const std::u16string text = rs->GetString(f.name);
      if (const int32_t r = w->WriteBig(static_cast<uint32_t>(text.size())); r != 0) return r;
      return w->WriteWString(text);
    }
    case kRsBytes: {
      CvoBinary binary;
      rs->GetBinary(f.name, &binary);
      if (const int32_t r = w->WriteBig(static_cast<uint32_t>(binary.data().size())); r != 0) {
        return r;
      }
      return w->WriteBytes(binary.data().data(), binary.data().size());
    }
    case kRsInt32:
      return w->WriteBig(rs->GetInt(f.name));
    case kRsUInt32:
      return w->WriteBig(rs->GetUInt32(f.name));
    case kRsInt16:
      return w->WriteBig(rs->GetInt16(f.name));
    case kRsUInt16:
      return w->WriteBig(rs->GetUInt16(f.name));
    case kRsFloat:
      return w->WriteBig(rs->GetFloat(f.name));
    case kRsDouble:
      return w->WriteBig(rs->GetDouble(f.name));
    case kRsDateTime:
      return w->WriteCompactDate(rs->GetDateTime(f.name));
    case kRsBoolean:
      return w->WriteBig(static_cast<uint8_t>(rs->GetBoolean(f.name) ? 1 : 0));
    default:
      return Fail(kErrDbInvalidFieldType, __LINE__);
  }
}

int32_t ReadLength(CvoStreamWrapper* w, uint64_t unit, uint32_t* length) {
  if (const int32_t r = w->ReadBig(*length); r != 0) return r;
  if (uint64_t{*length} * unit > kMaxValueBytes) return Fail(kErrParamTooLarge, __LINE__);
  return 0;
}

template <typename T>
int32_t ReadNumber(CvoStreamWrapper* w, T* value) {
  return w->ReadBig(*value);
}

// Reads one field's value and stores it in the new record.
int32_t ReadValue(CvoRecordset* rs, CvoStreamWrapper* w, const CvoFieldDef& f) {
  int32_t r = 0;
  switch (f.type) {
    case kRsInt64: {
      int64_t v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetInt64(f.name, v);
      break;
    }
    case kRsText: {
      uint32_t n = 0;
      std::u16string text;
      if ((r = ReadLength(w, 2, &n)) == 0 && (r = w->ReadWString(text, n)) == 0) {
        rs->SetString(f.name, text);
      }
      break;
    }
    case kRsBytes: {
      uint32_t n = 0;
      std::vector<uint8_t> bytes;
      if ((r = ReadLength(w, 1, &n)) == 0 && (r = w->ReadArray(bytes, n, 6)) == 0) {
        rs->SetBinary(f.name, bytes.data(), bytes.size());
      }
      break;
    }
    case kRsInt32: {
      int32_t v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetInt(f.name, v);
      break;
    }
    case kRsUInt32: {
      uint32_t v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetUInt32(f.name, v);
      break;
    }
    case kRsInt16: {
      int16_t v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetInt16(f.name, v);
      break;
    }
    case kRsUInt16: {
      uint16_t v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetUInt16(f.name, v);
      break;
    }
    case kRsFloat: {
      float v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetFloat(f.name, v);
      break;
    }
    case kRsDouble: {
      double v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetDouble(f.name, v);
      break;
    }
    case kRsDateTime: {
      CvoDateTime v;
      if ((r = w->ReadCompactDate(v)) == 0) rs->SetDateTime(f.name, v);
      break;
    }
    case kRsBoolean: {
      uint8_t v = 0;
      if ((r = ReadNumber(w, &v)) == 0) rs->SetBoolean(f.name, v != 0);
      break;
    }
    default:
      return Fail(kErrDbInvalidFieldType, __LINE__);
  }
  return r != 0 ? r : LastErrorCode();
}

struct WireField {
  std::u16string name;
  int32_t type;
  int32_t size;
};

bool SameDefinition(CvoRecordset* rs, const std::vector<WireField>& wire) {
  if (rs->GetFieldCount() != static_cast<int32_t>(wire.size())) return false;
  for (size_t i = 0; i < wire.size(); ++i) {
    const CvoFieldDef* f = rs->GetField(static_cast<int32_t>(i));
    if (f == nullptr || f->name != wire[i].name || f->type != wire[i].type ||
        f->size != wire[i].size) {
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t WriteRecordset(CvoRecordset* rs, CvoStreamWrapper* w, int32_t* state) {
  ClearLastError();
  if (*state == kHead) {
    const int32_t count = rs->GetFieldCount();
    if (int32_t r = w->WriteBig(static_cast<uint16_t>(count)); r != 0) return r;
    for (int32_t i = 0; i < count; ++i) {
      const CvoFieldDef* f = rs->GetField(i);
      if (f->name.size() > UINT8_MAX) return Fail(kErrInvalidParamList, __LINE__);
      int32_t r = w->WriteBig(static_cast<uint8_t>(f->name.size()));
      if (r == 0) r = w->WriteWString(f->name);
      if (r == 0) r = w->WriteBig(static_cast<uint8_t>(f->type));
      if (r == 0) r = w->WriteBig(f->size);
      if (r != 0) return r;
    }
    if (count == 0) {
      *state = kDone;
      return 0;
    }
    if (int32_t r = w->WriteBig(static_cast<uint32_t>(rs->AddedRecordCount())); r != 0) return r;
    *state = kRows;
    rs->MoveFirst();
  } else {
    rs->MoveNext();
  }
  if (const int32_t moved = LastErrorCode(); moved == kErrDbNoCurrentRecord) {
    ClearLastError();
    if (const int32_t r = w->WriteBig(kEndMarker); r != 0) return r;
    *state = kDone;
    return 0;
  } else if (moved != 0) {
    return moved;
  }
  const int32_t count = rs->GetFieldCount();
  std::vector<uint8_t> flags = rs->GetNullFlags();
  flags.resize(rs->NullFlagBytes(), 0xFF);
  // Bits past the last field travel as 0.
  if (count % 8 != 0) flags.back() &= static_cast<uint8_t>((1u << (count % 8)) - 1);
  int32_t r = w->WriteBig(kRecordMarker);
  if (r == 0) r = w->WriteBytes(flags.data(), flags.size());
  for (int32_t i = 0; i < count && r == 0; ++i) {
    const CvoFieldDef* f = rs->GetField(i);
    if (rs->IsNull(f->name)) continue;
    r = WriteValue(rs, w, *f);
    if (r == 0) r = LastErrorCode();
  }
  return r;
}

int32_t ReadRecordset(CvoRecordset* rs, CvoStreamWrapper* w) {
  ClearLastError();
  if (!rs->IsTemporary() && rs->table_name().empty() && !rs->table_path().empty()) {
    rs->set_table_name(rs->table_path());
  }
  uint16_t count = 0;
  if (int32_t r = w->ReadBig(count); r != 0) return r;
  if (count == 0) return 0;
  std::vector<WireField> wire;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t length = 0;
    WireField f;
    uint8_t type = 0;
    int32_t size = 0;
    int32_t r = w->ReadBig(length);
    // The one-byte length cannot name more than 255 units.
    if (r == 0) r = w->ReadWString(f.name, length);
    if (r == 0) r = w->ReadBig(type);
    if (r == 0) r = w->ReadBig(size);
    if (r != 0) return r;
    for (const WireField& seen : wire) {
      if (seen.name == f.name) return Fail(kErrStreamRead, __LINE__);
    }
    f.type = type;
    f.size = size;
    wire.push_back(std::move(f));
  }
  if (rs->state() != CvoRecordset::kClosed) {
    if (SameDefinition(rs, wire)) {
      rs->ClearTable();
    } else {
      rs->Close();
    }
    if (const int32_t r = LastErrorCode(); r != 0) return r;
  }
  if (rs->state() == CvoRecordset::kClosed) {
    for (const WireField& f : wire) {
      rs->CreateField(f.name.c_str(), f.type, f.size);
      if (const int32_t r = LastErrorCode(); r != 0) return r;
    }
    rs->Open();
    if (const int32_t r = LastErrorCode(); r != 0) return r;
  }
  uint32_t announced = 0;
  if (int32_t r = w->ReadBig(announced); r != 0) return r;
  const size_t flag_bytes = (count + 7u) / 8u;
  for (;;) {
    uint8_t marker = 0;
    if (int32_t r = w->ReadBig(marker); r != 0) return r;
    if (marker == kEndMarker) return 0;
    if (marker != kRecordMarker) return Fail(kErrStreamRecordMarker, __LINE__);
    rs->AddNew();
    if (const int32_t r = LastErrorCode(); r != 0) return r;
    std::vector<uint8_t> flags(flag_bytes);
    if (int32_t r = w->ReadBytes(flags.data(), flags.size()); r != 0) return r;
    rs->null_flags_ = flags;
    for (uint16_t i = 0; i < count; ++i) {
      const CvoFieldDef* f = rs->GetField(i);
      if (f == nullptr) return LastErrorCode();
      if ((flags[i / 8] >> (i % 8) & 1) != 0) continue;
      if (const int32_t r = ReadValue(rs, w, *f); r != 0) return r;
    }
    // Bits past the last field are ignored: they are kept clear in the table.
    if (count % 8 != 0) {
      rs->null_flags_.back() &= static_cast<uint8_t>((1u << (count % 8)) - 1);
    }
    rs->Update();
    if (const int32_t r = LastErrorCode(); r != 0) return r;
  }
}

}  // namespace vo
