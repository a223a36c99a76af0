#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/binary_file_stream_reader.h"
#include "vexa/core/param/params.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voParams";
constexpr size_t kHeadSize = 3;
constexpr size_t kMaxNameUnits = 255;
constexpr int32_t kTransferSize = 131072;
constexpr int32_t kStreamPiece = 2048;
constexpr uint64_t kLengthWord = 4;
constexpr size_t kCopyPiece = 65536;

int32_t Raise(int32_t code, int32_t line) {
  ReportError(code, kSource, line);
  return code;
}

bool HasLengthPrefix(int32_t code) {
  return code == kCodeString || code == kCodeBinary || code == kCodeString2 ||
         code == kCodeCookie || code == kCodeSizeOnly || code == kCodeStreamedRef;
}

int32_t ReadCode(uint8_t byte) {
  if (byte == kArrayBytes) return kCodeBinary;
  if (byte == kCodeRecordsetAlias) return kCodeRecordset;
  if (byte == kArrayRecordsetAlias) return kArrayRecordsets;
  return byte;
}

}  // namespace

int32_t CvoParam::WriteHead(CvoStreamWrapper* w, int32_t* state) {
  if (name_.size() > kMaxNameUnits) return Raise(kErrInvalidParamList, __LINE__);
  const uint8_t head[kHeadSize] = {static_cast<uint8_t>(type_), static_cast<uint8_t>(kind_),
                                   static_cast<uint8_t>(name_.size())};
  int32_t r = w->WriteBytes(head, kHeadSize);
  if (r == 0) r = w->WriteWString(name_);
  if (r != 0) return r;
  if (type_ == kCodeBinary || type_ == kCodeSizeOnly) {
    uint32_t length =
        type_ == kCodeSizeOnly && stream_ == nullptr ? size_ : static_cast<uint32_t>(value_.size());
    if (stream_ != nullptr) {
      length = static_cast<uint32_t>(std::max(stream_->GetSize(), 0));
      stream_->Seek(0);
      stream_written_ = 0;
      size_ = length;
    }
    r = w->WriteBig(length);
  } else if (IsTextCode(type_)) {
    r = w->WriteBig(static_cast<uint32_t>(value_.size()));
  } else if (IsArrayCode(type_) && !IsEmptyArray(type_)) {
    // Elements of a width-0 code occupy nothing, so such an array has none.
    const int32_t width = TypeWidth(ElementCode(type_));
    r = w->WriteBig(width > 0 ? static_cast<uint32_t>(value_.size() / static_cast<size_t>(width))
                              : 0u);
  }
  if (r != 0) return r;
  *state = type_ == kCodeNoValue ? kWriteDone : kWriteValue;
  return 0;
}

int32_t CvoParam::WriteValueStep(CvoStreamWrapper* w, int32_t* state) {
  switch (type_) {
    case kCodeRecordset: {
      if (recordset_ == nullptr) {
        owned_recordset_ = std::make_unique<CvoRecordset>();
        recordset_ = owned_recordset_.get();
      }
      return WriteRecordset(recordset_, w, state);
    }
    case kCodeCookie: {
      int32_t r = w->WriteBig(size_);
      if (r == 0) r = w->WriteBig(static_cast<uint32_t>(cookie_.size()));
      std::vector<uint8_t> bytes;
      for (char16_t c : cookie_) bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      if (r == 0) r = w->WriteBytes(bytes.data(), bytes.size());
      if (r == 0) *state = kWriteDone;
      return r;
    }
    case kCodeChunked: {
      if (source_ == nullptr) return Raise(kErrInvalidCommandLine, __LINE__);
      transfer_.resize(kTransferSize);
      const int32_t n = source_->Read(transfer_.data(), kTransferSize);
      // A negative count ends the value like 0, unless the source recorded a failure.
      if (n < 0 && LastErrorCode() != 0) return LastErrorCode();
      const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
      int32_t r = w->WriteBig(count);
      if (r == 0 && count > 0) return w->WriteBytes(transfer_.data(), count);
      if (r == 0) {
        *state = kWriteDone;
        source_.reset();
        transfer_.clear();
        transfer_.shrink_to_fit();
      }
      return r;
    }
    default:
      break;
  }
  if ((type_ == kCodeBinary || type_ == kCodeSizeOnly) && stream_ != nullptr) {
    uint8_t piece[kStreamPiece];
    const uint64_t left = size_ - stream_written_;
    const int32_t n =
        left == 0
            ? 0
            : stream_->Read(piece, static_cast<int32_t>(std::min<uint64_t>(left, kStreamPiece)));
    if (n > 0) {
      stream_written_ += static_cast<uint64_t>(n);
      return w->WriteBytes(piece, static_cast<size_t>(n));
    }
    // A stream that ends before the length it announced would leave the peer misreading.
    if (stream_written_ != size_) return Raise(kErrStreamWrite, __LINE__);
    *state = kWriteDone;
    return 0;
  }
  if (type_ == kCodeSizeOnly || value_.empty()) {
    *state = kWriteDone;
    return 0;
  }
  const int32_t width = TypeWidth(ElementCode(type_));
  if (IsArrayCode(type_) && width <= 0) {
    *state = kWriteDone;
    return 0;
  }
  const int32_t r = w->WriteArray(value_, type_);
  if (r == 0) *state = kWriteDone;
  return r;
}

int32_t CvoParam::Write(CvoStreamWrapper* wrapper, int32_t* state) {
  if (*state == kWriteHead) return WriteHead(wrapper, state);
  return WriteValueStep(wrapper, state);
}

int32_t CvoParam::ReadChunked(CvoStreamWrapper* w) {
  KrStream* stream = w->stream();
  const std::u16string* file = stream->GetName();
  const int64_t start = stream->GetPosition();
  uint64_t total = 0;
  if (file != nullptr && start >= 0) {
    // The value stays where it is in the file; the reader finds the chunks there again.
    for (;;) {
      uint32_t n = 0;
      if (const int32_t r = w->ReadBig(n); r != 0) return r;
      total += kLengthWord + n;
      if (total > kMaxParamBytes * 4) return Raise(kErrParamTooLarge, __LINE__);
      if (n == 0) break;
      if (stream->Seek(start + static_cast<int64_t>(total)) != 0) {
        return Raise(kErrStreamRead, __LINE__);
      }
    }
    source_ = std::make_unique<CVoBinaryFileStreamReader>(*file, static_cast<uint32_t>(start),
                                                          static_cast<uint32_t>(total));
    return 0;
  }
  // From a stream without a file the chunks are kept in a file that the parameter owns.
  spool_path_ = GetLibraryTempFolder() + u"\\vochunks_" + CreateGuidText();
  KrFile spool;
  if (spool.Open(spool_path_, "wb") != 0) return Raise(kErrQueuedItemOpen, __LINE__);
  std::vector<uint8_t> piece(kCopyPiece);
  for (;;) {
    uint32_t n = 0;
    if (const int32_t r = w->ReadBig(n); r != 0) return r;
    total += kLengthWord + n;
    if (total > UINT32_MAX) return Raise(kErrParamTooLarge, __LINE__);
    const uint8_t word[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    if (spool.Write(word, 4) != 4) return Raise(kErrStreamWrite, __LINE__);
    if (n == 0) break;
    for (uint32_t left = n; left > 0;) {
      const auto take = static_cast<uint32_t>(std::min<size_t>(left, kCopyPiece));
      if (const int32_t r = w->ReadBytes(piece.data(), take); r != 0) return r;
      if (spool.Write(piece.data(), static_cast<int32_t>(take)) != static_cast<int32_t>(take)) {
        return Raise(kErrStreamWrite, __LINE__);
      }
      left -= take;
    }
  }
  if (spool.Close() != 0) return Raise(kErrStreamWrite, __LINE__);
  source_ =
      std::make_unique<CVoBinaryFileStreamReader>(spool_path_, 0, static_cast<uint32_t>(total));
  return 0;
}

int32_t CvoParam::Read(CvoStreamWrapper* w, const uint8_t* given_head,
                       const std::u16string* given_name) {
  uint8_t head[kHeadSize] = {};
  if (given_head != nullptr) {
    std::copy(given_head, given_head + kHeadSize, head);
  } else if (const int32_t r = w->ReadBytes(head, kHeadSize); r != 0) {
    return r;
  }
  if (given_name != nullptr) {
    name_ = *given_name;
  } else if (const int32_t r = w->ReadWString(name_, head[2]); r != 0) {
    return r;
  }
  // Nothing of an earlier value survives a read.
  Reset(ReadCode(head[0]));
  kind_ = head[1];
  cookie_.clear();
  stream_.reset();
  DropChunkSource();
  uint64_t length = 0;
  if (HasLengthPrefix(type_)) {
    uint32_t prefix = 0;
    if (const int32_t r = w->ReadBig(prefix); r != 0) return r;
    length = prefix;
  } else if (IsArrayCode(type_) && !IsEmptyArray(type_)) {
    uint32_t count = 0;
    if (const int32_t r = w->ReadBig(count); r != 0) return r;
    const int32_t width = TypeWidth(ElementCode(type_));
    if (width < 0) return Raise(kErrUnknownDataType, __LINE__);
    length = uint64_t{count} * static_cast<uint64_t>(width);
  } else if (type_ != kCodeChunked && !IsArrayCode(type_)) {
    const int32_t width = TypeWidth(type_);
    if (width < 0) return Raise(kErrUnknownDataType, __LINE__);
    length = static_cast<uint64_t>(width);
  }
  if (length > kMaxParamBytes && type_ != kCodeCookie && type_ != kCodeSizeOnly) {
    return Raise(kErrParamTooLarge, __LINE__);
  }
  switch (type_) {
    case kCodeRecordset:
      if (recordset_ == nullptr) {
        owned_recordset_ = std::make_unique<CvoRecordset>();
        recordset_ = owned_recordset_.get();
      }
      return ReadRecordset(recordset_, w);
    case kArrayRecordsets:
      return 0;
    case kCodeCookie: {
      size_ = static_cast<uint32_t>(length);
      uint32_t cookie_length = 0;
      if (const int32_t r = w->ReadBig(cookie_length); r != 0) return r;
      if (cookie_length > kMaxParamBytes) return Raise(kErrParamTooLarge, __LINE__);
      std::vector<uint8_t> bytes;
      if (const int32_t r = w->ReadArray(bytes, cookie_length, kCodeBinary); r != 0) return r;
      cookie_.assign(bytes.begin(), bytes.end());
      return 0;
    }
    case kCodeChunked:
      return ReadChunked(w);
    case kCodeSizeOnly:
      size_ = static_cast<uint32_t>(length);
      return 0;
    default:
      break;
  }
  if (type_ == kCodeNoValue || length == 0) return 0;
  return w->ReadArray(value_, static_cast<size_t>(length), type_);
}

CvoParams::CvoParams(uint16_t list_code)
    : list_([](CvoParam* p) { delete p; }), list_code_(list_code) {}

CvoParam* CvoParams::AddParam() {
  auto param = std::make_unique<CvoParam>(this, list_code_);
  if (!list_.Add(param.get())) return nullptr;
  return param.release();
}

int32_t CvoParams::GetCount(bool sent_only) {
  if (!sent_only) return list_.GetCount();
  int32_t count = 0;
  list_.ForEach([&count](CvoParam* p) {
    if (p->kind() == kKindInput || p->kind() == kKindSent || p->kind() == kKindRequestId) ++count;
  });
  return count;
}

CvoParam* CvoParams::GetAt(int32_t index) {
  ClearLastError();
  return list_.GetAt(index);
}

void CvoParams::RemoveAt(int32_t index) {
  CvoParam* p = list_.GetAt(index);
  if (p == sent_) sent_ = nullptr;
  if (p == request_id_) request_id_ = nullptr;
  if (p == special3_) special3_ = nullptr;
  if (p == special4_) special4_ = nullptr;
  list_.RemoveAt(index);
}

CvoParam* CvoParams::Find(std::u16string_view name, bool report) {
  CvoParam* found = nullptr;
  list_.ForEach([&](CvoParam* p) {
    if (found == nullptr && EqualsIgnoreCase(p->name(), name)) found = p;
  });
  if (found == nullptr && report) {
    const std::u16string detail = u"Param Name: " + std::u16string(name);
    ReportError(kErrParamNotFound, kSource, __LINE__, detail.c_str());
  }
  return found;
}

void CvoParams::Clear() {
  sent_ = request_id_ = special3_ = special4_ = nullptr;
  list_.RemoveAll();
}

int32_t CvoParams::Write(CvoStreamWrapper* wrapper, bool send_mode) {
  CvoAutoLock hold(&list_);
  ClearLastError();
  int32_t result = 0;
  list_.ForEach([&](CvoParam* p) {
    if (result != 0) return;
    if (send_mode && p->kind() != kKindInput && p->kind() != kKindSent &&
        p->kind() != kKindRequestId) {
      return;
    }
    for (int32_t state = kWriteHead; state != kWriteDone && result == 0;) {
      result = p->Write(wrapper, &state);
      if (result == 0) result = LastErrorCode();
    }
  });
  return result;
}

int32_t CvoParams::Read(CvoStreamWrapper* wrapper, int32_t count, int32_t call_type) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t head[kHeadSize];
    if (const int32_t r = wrapper->ReadBytes(head, kHeadSize); r != 0) return r;
    const int32_t code = head[0];
    if ((code > kLastScalarCode && (code < kArrayBit || code > kLastArrayCode)) ||
        head[1] > kKindRequestId) {
      return Raise(kErrBinaryStreamParam, __LINE__);
    }
    std::u16string name;
    if (const int32_t r = wrapper->ReadWString(name, head[2]); r != 0) return r;
    CvoParam* param = nullptr;
    if (call_type == kCallTypeReplay || call_type == kCallTypeQueued || head[1] == kKindSent ||
        call_type == kCallTypePoll) {
      param = AddParam();
      if (param == nullptr) return Raise(kErrMemory, __LINE__);
      if (head[1] == kKindSent) sent_ = param;
      if (call_type == kCallTypePoll) {
        if (head[1] == kKindSpecial3) special3_ = param;
        if (head[1] == kKindSpecial4) special4_ = param;
        if (head[1] == kKindRequestId) request_id_ = param;
      }
    } else {
      param = Find(name, true);
      if (param == nullptr) return LastErrorCode();
    }
    ClearLastError();
    param->set_connection(connection_);
    if (const int32_t r = param->Read(wrapper, head, &name); r != 0) return r;
    if (const int32_t r = LastErrorCode(); r != 0) return r;
    if (call_type == kCallTypePoll && head[1] == kKindRequestId) break;
  }
  return 0;
}

int32_t CvoParams::WriteToBinary(CvoBinary* binary, bool send_mode) {
  KrMemoryFile stream;
  CvoStreamWrapper wrapper(&stream);
  const int32_t result = Write(&wrapper, send_mode);
  if (result == 0) binary->SetData(stream.TakeContent());
  return result;
}

int32_t CvoParams::ReadFromBinary(CvoBinary* binary, int32_t count, int32_t call_type) {
  KrMemoryFile stream(binary->DetachData());
  CvoStreamWrapper wrapper(&stream);
  return Read(&wrapper, count, call_type);
}

}  // namespace vo
