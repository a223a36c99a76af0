#include "vexa/client/call/server_binary.h"

#include <chrono>
#include <filesystem>
#include <new>

#include "platform/file/folder.h"
#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "platform/home.h"
#include "platform/text/ascii.h"
#include "platform/time/clock.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/object.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/text/file_helpers.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voBinary";
constexpr std::u16string_view kFilePrefix = u"vobinary_cookie_";
constexpr std::u16string_view kJvoCookiePrefix = u"jvo_";
constexpr char16_t kJvoInternalObject[] = u"jvo:com.quorvane.zarn.jvo.services.JvoInternal";
constexpr char16_t kInternalObject[] = u"VOInternalVO";
constexpr uint32_t kChunkBytes = 1048576;
constexpr int32_t kFilePiece = 65536;
constexpr auto kFileLifetime = std::chrono::seconds(432000);

std::u16string TempFolder() {
  std::filesystem::path path;
  if (platform::EnsureHomeFolder(platform::HomeFolder::kTemp, &path) !=
      platform::SystemError::kSuccess) {
    return {};
  }
  return WidePath(path.string());
}

// Reads a number with automatic base: "0x" hexadecimal, a leading "0" octal, else decimal.
uint32_t AutoBaseNumber(std::u16string_view text) {
  const std::string narrow(text.begin(), text.end());
  return static_cast<uint32_t>(std::strtoul(narrow.c_str(), nullptr, 0));
}

}  // namespace

CvoServerBinary::CvoServerBinary(std::u16string_view client_cookie, uint32_t size,
                                 uint32_t position, CvoConnection* connection, bool copy)
    : position_(position) {
  ParseClientCookie(client_cookie);
  if (size != 0) size_ = size;
  if (copy && connection != nullptr) {
    own_connection_ = std::make_unique<CvoConnection>();
    own_connection_->CopyProfileFrom(*connection, true);
    connection_ = own_connection_.get();
  } else {
    connection_ = connection;
  }
}

CvoServerBinary::CvoServerBinary(std::u16string_view client_cookie, uint32_t size,
                                 uint32_t position, const char16_t* server, uint16_t port,
                                 const char16_t* company_id, const char16_t* activation_code,
                                 const char16_t* user_name, const char16_t* password)
    : position_(position) {
  ParseClientCookie(client_cookie);
  if (size != 0) size_ = size;
  own_connection_ = std::make_unique<CvoConnection>(server, port, company_id, activation_code,
                                                    user_name, password);
  connection_ = own_connection_.get();
}

CvoServerBinary::~CvoServerBinary() = default;

CvoServerBinary* CvoServerBinary::Of(const CvoBinary& binary) {
  return dynamic_cast<CvoServerBinary*>(binary.stream());
}

void CvoServerBinary::ParseClientCookie(std::u16string_view cookie) {
  const size_t caret = cookie.find(u'^');
  server_cookie_ = std::u16string(cookie.substr(0, caret));
  size_ = caret == std::u16string_view::npos ? 0 : AutoBaseNumber(cookie.substr(caret + 1));
  CallLog(kLogError, u"CvoBinary::ParseClientCookie: " + std::u16string(cookie) + u" -> " +
                         server_cookie_ + u", " + NumberText(size_));
}

std::u16string CvoServerBinary::GetClientCookie() const {
  return server_cookie_ + u"^" + NumberText(size_);
}

std::u16string CvoServerBinary::TempFileFor(std::u16string_view client_cookie) {
  constexpr std::u16string_view kKept = u"_^.-";
  constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string name(kFilePrefix);
  for (char16_t c : client_cookie) {
    if (platform::IsAsciiLetterOrDigit(c) || kKept.find(c) != std::u16string_view::npos) {
      name += c;
      continue;
    }
    // Each UTF-16 unit as its two bytes, so that distinct cookies keep distinct names.
    for (int shift : {12, 8, 4, 0}) {
      if (shift == 12) name += u'%';
      name += kHex[(c >> shift) & 0xF];
    }
  }
  std::u16string folder = TempFolder();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  return folder + name;
}

const char16_t* CvoServerBinary::InternalObject() const {
  return server_cookie_.rfind(kJvoCookiePrefix, 0) == 0 ? kJvoInternalObject : kInternalObject;
}

bool CvoServerBinary::EnsureConnected() {
  if (connection_ == nullptr) {
    ReportError(kErrQueuedItemOpen, kSource, __LINE__,
                u"No connection associated with binary for cookie retrieval");
    return false;
  }
  if (!connection_->IsConnected()) connection_->Connect();
  return LastErrorCode() == 0;
}

int32_t CvoServerBinary::StartNetworkStream() {
  CallLog(kLogError,
          u"CvoBinary::StartNetworkStream: " + NumberText(position_) + u"/" + NumberText(size_));
  if (!EnsureConnected()) return LastErrorCode();
  ClearLastError();
  CvoObject call(connection_);
  const int32_t start = static_cast<int32_t>(position_);
  const auto requested = static_cast<int32_t>(kChunkBytes);
  call.AddParam(u"Cookie", kCodeString, false, server_cookie_.c_str());
  call.AddParam(u"StartIdx", kCodeInt, false, &start);
  call.AddParam(u"ByteCount", kCodeInt, false, &requested);
  call.AddParam(u"ReturnData", kCodeBinary, true, nullptr);
  call.Execute(nullptr, InternalObject(), u"GetStreamData");
  uint32_t length = 0;
  if (LastErrorCode() == 0) {
    CvoParam* data = call.params()->Find(u"ReturnData", true);
    if (data != nullptr && data->type() == kCodeSizeOnly) data->GetBinaryBytes(&length);
    if (LastErrorCode() == 0 && (length == 0 || length > size_ - position_)) {
      // A chunk that is empty or runs past the value would make the download lie.
      ReportError(kErrStreamRead, kSource, __LINE__);
    }
  }
  chunk_end_ = position_ + (LastErrorCode() == 0 ? length : 0);
  network_stream_ = true;
  return LastErrorCode();
}

int32_t CvoServerBinary::ReadNetworkStream(uint8_t* buffer, int32_t n) {
  CallLog(kLogError,
          u"CvoBinary::ReadNetworkStream: " + NumberText(position_) + u"/" + NumberText(size_));
  if (!network_stream_ || (chunk_end_ == position_ && chunk_end_ < size_)) StartNetworkStream();
  if (LastErrorCode() != 0) return 0;
  const auto want =
      static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(n), chunk_end_ - position_));
  int32_t got = 0;
  while (got < want) {
    int32_t count = 0;
    if (connection_->ReadResponse(buffer + got, want - got, &count) != 0 || count <= 0) break;
    got += count;
  }
  if (got < want && LastErrorCode() == 0) ReportError(kErrStreamRead, kSource, __LINE__);
  position_ += static_cast<uint32_t>(got);
  return got;
}

int32_t CvoServerBinary::Materialize() {
  if (materialised_) return 0;
  ClearLastError();
  CallLog(kLogError, u"CvoBinary::Materialize started");
  position_ = 0;
  network_stream_ = false;
  file_name_ = TempFileFor(GetClientCookie());
  CallLog(kLogError, u"Materialized file name: " + file_name_);
  auto file = std::make_unique<KrFile>();
  if (const int32_t opened = file->Open(file_name_, "a+b"); opened != 0) {
    ReportError(kErrStreamWrite, kSource, __LINE__, nullptr, opened);
    file_name_.clear();
    return kErrStreamWrite;
  }
  const int32_t existing = file->GetSize();
  if (existing > 0) {
    position_ = static_cast<uint32_t>(existing);
    CallLog(kLogError, u"Materialize starting offset: " + NumberText(position_));
  }
  std::vector<uint8_t> piece(kFilePiece);
  int32_t got = 1;
  while (got > 0 && position_ < size_) {
    got = ReadNetworkStream(piece.data(), kFilePiece);
    if (LastErrorCode() != 0) break;
    if (got > 0 && file->Write(piece.data(), got) != got) {
      ReportError(kErrStreamWrite, kSource, __LINE__);
      break;
    }
  }
  int32_t code = LastErrorCode();
  const int32_t on_disk = file->GetSize();
  file->Close();
  if (code == 0 && on_disk != static_cast<int32_t>(size_)) {
    ReportError(kErrStreamRead, kSource, __LINE__);
    code = kErrStreamRead;
    // A short file is kept for the next attempt; one longer than the value is wrong for good.
    if (on_disk > static_cast<int32_t>(size_)) DeleteFileByName(file_name_);
  }
  if (code != 0) {
    CallLog(kLogError, u"Materialize failure: " + NumberText(code));
    file_name_.clear();
    return code;
  }
  CallLog(kLogError, u"Materialize successful");
  auto reader = std::make_unique<KrFile>();
  if (const int32_t opened = reader->Open(file_name_, "rb"); opened != 0) {
    ReportError(kErrStreamWrite, kSource, __LINE__, nullptr, opened);
    return kErrStreamWrite;
  }
  local_ = std::move(reader);
  materialised_ = true;
  position_ = 0;
  CallLog(kLogError, u"CvoBinary::Materialize ended");
  return 0;
}

void CvoServerBinary::ReleaseCookie() {
  if (server_cookie_.empty()) return;
  CallLog(kLogError, u"CvoBinary::ReleaseCookie: " + server_cookie_);
  if (EnsureConnected()) {
    ClearLastError();
    CvoObject call(connection_);
    call.AddParam(u"Cookie", kCodeString, false, server_cookie_.c_str());
    call.Execute(nullptr, InternalObject(), u"RemoveStreamData");
  }
  local_.reset();
  if (!file_name_.empty()) DeleteFileByName(file_name_);
  file_name_.clear();
  server_cookie_.clear();
}

int32_t CvoServerBinary::GetData(std::vector<uint8_t>* out) {
  out->clear();
  if (!materialised_ && Materialize() != 0) return LastErrorCode();
  if (local_ == nullptr || local_->Seek(0) != 0) {
    ReportError(kErrStreamRead, kSource, __LINE__);
    return kErrStreamRead;
  }
  try {
    out->resize(size_);
  } catch (const std::bad_alloc&) {
    CallLog(kLogError, u"CvoBinary::GetData() out of memory");
    ReportError(kErrMemory, kSource, __LINE__);
    return kErrMemory;
  }
  const int32_t got = size_ == 0 ? 0 : local_->Read(out->data(), static_cast<int32_t>(size_));
  if (got != static_cast<int32_t>(size_)) {
    out->clear();
    ReportError(kErrStreamRead, kSource, __LINE__);
    return kErrStreamRead;
  }
  // The bytes are local now: the server's copy and the file can go.
  std::vector<uint8_t> data = std::move(*out);
  ReleaseCookie();
  *out = std::move(data);
  return LastErrorCode();
}

int32_t CvoServerBinary::Read(void* buffer, int32_t n) {
  if (n <= 0) return 0;
  if (materialised_ && local_ != nullptr) {
    const int32_t got = local_->Read(buffer, n);
    if (got > 0) position_ += static_cast<uint32_t>(got);
    return std::max(got, 0);
  }
  if (position_ >= size_) return 0;
  return ReadNetworkStream(static_cast<uint8_t*>(buffer), n);
}

int32_t CvoServerBinary::Seek(int64_t offset) {
  if (offset != 0) return -1;
  if (materialised_ && local_ != nullptr) {
    position_ = 0;
    return local_->Seek(0);
  }
  if (network_stream_ && position_ != 0) return -1;
  return 0;
}

void CvoServerBinary::CleanOldFiles() {
  CallLog(kLogError, u"Starting CvoBinary::CleanOldFiles");
  const std::u16string folder = TempFolder();
  CallLog(kLogError,
          u"Searching file pattern: " + folder + u"/" + std::u16string(kFilePrefix) + u"*");
  const std::filesystem::path native = NativePath(folder);
  const auto now = platform::CurrentClock().Now();
  std::vector<std::string> names;
  platform::ListFolder(native, &names);
  std::vector<std::filesystem::path> old;
  for (const std::string& name : names) {
    if (WidePath(name).rfind(kFilePrefix, 0) != 0) continue;
    const platform::PathStatus status = platform::StatusOf(native / name);
    if (status.kind == platform::PathKind::kFile && now - status.modified > kFileLifetime) {
      old.push_back(native / name);
    }
  }
  for (const auto& path : old) {
    const std::u16string text = WidePath(path.string());
    CallLog(kLogError, u"Deleting file " + text);
    if (platform::RemovePath(path) != platform::SystemError::kSuccess) {
      CallLog(kLogError, u"Failed to delete file " + text);
    }
  }
  CallLog(kLogError, u"Finished CvoBinary::CleanOldFiles");
}

int32_t CvoConnection::FetchBinary(const std::u16string& cookie, uint32_t size, CvoBinary* target) {
  target->AttachStream(std::make_unique<CvoServerBinary>(cookie, size, 0, this, true));
  return 0;
}

}  // namespace vo
