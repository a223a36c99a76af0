#include <cstring>

#include "platform/file/path_change.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/binary_file_stream_reader.h"
#include "vexa/core/param/params.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voParams";
// A stream read whole goes through a buffer of this size.
constexpr int32_t kWholeReadPiece = 65536;

void RaiseWithName(int32_t code, const std::u16string& name, int32_t line) {
  const std::u16string detail = u"Param Name: " + name;
  ReportError(code, kSource, line, detail.c_str());
}

std::vector<uint8_t> TextBytes(std::u16string_view text) {
  std::vector<uint8_t> out;
  out.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Every byte of a stream from its start.
std::vector<uint8_t> ReadWhole(KrStream& stream) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> piece(kWholeReadPiece);
  stream.Seek(0);
  for (int32_t n; (n = stream.Read(piece.data(), kWholeReadPiece)) > 0;) {
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + n);
  }
  return bytes;
}

// The codes whose value bytes are handed out as they are held: a binary and the arrays of
// fixed-width elements, the array of 64-bit integers excepted.
bool IsByteLikeArray(int32_t code) {
  if (code == kCodeBinary) return true;
  if (!IsArrayCode(code)) return false;
  const int32_t element = ElementCode(code);
  return element != kCodeInt64 && TypeWidth(element) > 0;
}

}  // namespace

CvoParam::~CvoParam() { DropChunkSource(); }

void CvoParam::DropChunkSource() {
  source_.reset();
  if (spool_path_.empty()) return;
  platform::RemovePath(NativePath(spool_path_));
  spool_path_.clear();
}

void CvoParam::Reset(int32_t type) {
  type_ = type;
  value_.clear();
  size_ = 0;
}

template <typename T>
void CvoParam::SetScalar(int32_t code, T value) {
  Reset(code);
  value_.resize(sizeof(T));
  std::memcpy(value_.data(), &value, sizeof(T));
}

void CvoParam::SetString(const char16_t* text) {
  if (text == nullptr) {
    Reset(kCodeNoValue);
    return;
  }
  Reset(kCodeString);
  value_ = TextBytes(text);
}

void CvoParam::SetBoolean(bool value) { SetScalar<uint8_t>(kCodeBoolean, value ? 1 : 0); }
void CvoParam::SetFloat(float value) { SetScalar(kCodeFloat, value); }
void CvoParam::SetDouble(double value) { SetScalar(kCodeDouble, value); }
void CvoParam::SetInt(int32_t value) { SetScalar(kCodeInt, value); }
void CvoParam::SetInt16(int16_t value) { SetScalar(kCodeInt16, value); }
void CvoParam::SetNumber32(uint32_t value) { SetScalar(kCodeNumber32, value); }
void CvoParam::SetNumber16(uint16_t value) { SetScalar(kCodeNumber16, value); }

void CvoParam::SetInt64(uint32_t low, uint32_t high) {
  SetScalar(kCodeInt64, static_cast<uint64_t>(high) << 32 | low);
}

void CvoParam::SetDateTime(const CvoDateTime& value) {
  Reset(kCodeCompactDate);
  value_.assign(value.bytes().begin(), value.bytes().end());
}

void CvoParam::SetBinary(const uint8_t* bytes, size_t n) {
  stream_.reset();
  Reset(kCodeBinary);
  if (bytes != nullptr) value_.assign(bytes, bytes + n);
}

void CvoParam::SetBinaryStream(std::unique_ptr<KrStream> stream) {
  Reset(kCodeBinary);
  stream_ = std::move(stream);
}

void CvoParam::SetRecordset(CvoRecordset* recordset) {
  Reset(kCodeRecordset);
  owned_recordset_.reset();
  recordset_ = recordset;
}

void CvoParam::SetChunkedStream(std::unique_ptr<VoBinaryStreamReader> source) {
  Reset(kCodeChunked);
  source_ = std::move(source);
}

void CvoParam::SetStreamedReference(const char16_t* text) {
  source_.reset();
  if (text == nullptr) {
    Reset(kCodeNoValue);
    return;
  }
  Reset(kCodeStreamedRef);
  value_ = TextBytes(text);
}

void CvoParam::SetCookie(std::u16string cookie, uint32_t size) {
  Reset(kCodeCookie);
  cookie_ = std::move(cookie);
  size_ = size;
}

void CvoParam::SetArray(int32_t element_code, std::vector<uint8_t> elements) {
  Reset(element_code | kArrayBit);
  value_ = std::move(elements);
}

bool CvoParam::CheckType(int32_t expected_code) {
  if (type_ == kCodeNoValue) {
    // The parameter takes the getter's code with the zero value it yields, so that it is
    // written whole if it travels on.
    Reset(expected_code);
    value_.assign(static_cast<size_t>(TypeWidth(expected_code)), 0);
    return false;
  }
  if (type_ != expected_code) {
    RaiseWithName(kErrParamWrongType, name_, __LINE__);
    return false;
  }
  return true;
}

template <typename T>
T CvoParam::GetScalar(int32_t code) {
  T value{};
  if (CheckType(code) && value_.size() >= sizeof(T)) std::memcpy(&value, value_.data(), sizeof(T));
  return value;
}

bool CvoParam::GetBoolean() { return GetScalar<uint8_t>(kCodeBoolean) != 0; }
int32_t CvoParam::GetInt() { return GetScalar<int32_t>(kCodeInt); }

void CvoParam::GetDateTime(CvoDateTime* target) {
  if (target == nullptr) {
    ReportError(kErrParamNullTarget, kSource, __LINE__);
    return;
  }
  if (!CheckType(kCodeCompactDate) || value_.size() < CvoDateTime::kSize) return;
  std::array<uint8_t, CvoDateTime::kSize> bytes{};
  std::memcpy(bytes.data(), value_.data(), bytes.size());
  *target = CvoDateTime::FromBytes(bytes);
}

// A text ends at its length, or at a zero character before it.
std::u16string CvoParam::Text() const {
  std::u16string text;
  for (size_t at = 0; at + 1 < value_.size(); at += 2) {
    const auto c = static_cast<char16_t>(value_[at] | value_[at + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return text;
}

void CvoParam::GetString(CvoString* target) {
  if (target == nullptr) {
    ReportError(kErrParamNullTarget, kSource, __LINE__);
    return;
  }
  if (type_ == kCodeNoValue) return;
  if (!IsTextCode(type_)) {
    RaiseWithName(kErrParamWrongType, name_, __LINE__);
    return;
  }
  *target = Text();
}

std::optional<std::u16string> CvoParam::GetStringCopy() {
  if (type_ == kCodeNoValue) return std::nullopt;
  if (type_ != kCodeString && type_ != kCodeStreamedRef) {
    RaiseWithName(kErrParamWrongType, name_, __LINE__);
    return std::nullopt;
  }
  return Text();
}

std::vector<uint8_t> CvoParam::GetBinaryBytes(uint32_t* length) {
  *length = 0;
  if (type_ == kCodeNoValue) {
    type_ = kCodeBinary;
    return {};
  }
  if (type_ == kCodeSizeOnly) {
    *length = size_;
    return {};
  }
  if (type_ == kCodeCookie) {
    CvoBinary fetched;
    GetBinary(&fetched);
    if (LastErrorCode() != 0) return {};
    // The fetched value may be bytes or a stream that comes from the server as it is read,
    // once: the bytes are kept as the value, so that every later call gives them again.
    std::vector<uint8_t> bytes = fetched.DetachData();
    if (const std::unique_ptr<KrStream> stream = fetched.DetachStream(); stream != nullptr) {
      bytes = ReadWhole(*stream);
    }
    if (LastErrorCode() != 0) return {};
    stream_.reset();
    Reset(kCodeBinary);
    cookie_.clear();
    value_ = std::move(bytes);
  } else if (!IsByteLikeArray(type_)) {
    RaiseWithName(kErrParamWrongType, name_, __LINE__);
    return {};
  }
  if (stream_ != nullptr) {
    // The value lives in a stream: read it whole.
    std::vector<uint8_t> bytes = ReadWhole(*stream_);
    *length = static_cast<uint32_t>(bytes.size());
    return bytes;
  }
  *length = static_cast<uint32_t>(value_.size());
  return value_;
}

void CvoParam::GetBinary(CvoBinary* binary) {
  if (binary == nullptr) return;
  if (!cookie_.empty()) {
    if (connection_ == nullptr) {
      binary->SetData({});
      ReportError(kErrQueuedItemOpen, kSource, __LINE__,
                  u"No connection associated with binary for cookie retrieval");
      return;
    }
    connection_->FetchBinary(cookie_, size_, binary);
    return;
  }
  if (type_ == kCodeBinary && stream_ != nullptr) {
    binary->AttachStream(std::move(stream_));
    return;
  }
  uint32_t length = 0;
  binary->SetData(GetBinaryBytes(&length));
}

void CvoParam::GetRecordset(CvoRecordset* target) {
  if (type_ == kCodeNoValue) {
    type_ = kCodeRecordset;
    return;
  }
  if (type_ != kCodeRecordset) {
    RaiseWithName(kErrParamWrongType, name_, __LINE__);
    return;
  }
  if (target == nullptr || recordset_ == nullptr) return;
  if (target == recordset_) {
    // The caller takes this very recordset: the parameter lets go of it.
    static_cast<void>(owned_recordset_.release());
    recordset_ = nullptr;
    return;
  }
  target->Close();
  bool temporary = false;
  const std::u16string path = recordset_->ReleaseTable(&temporary);
  // Only a recordset of the parameter's own is destroyed; the application's stays its own.
  owned_recordset_.reset();
  recordset_ = nullptr;
  target->SetRecordTableLifetime(temporary ? 1 : 0);
  target->OpenTable(path);
}

}  // namespace vo
