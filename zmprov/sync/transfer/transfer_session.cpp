#include "zmprov/sync/transfer/transfer_session.h"

#include <algorithm>

#include "platform/time/clock.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/sync/deploy/deploy_file.h"
#include "zmprov/sync/stream/protocol_header.h"
#include "zmprov/sync/stream/same_word.h"

namespace zm::sync {
namespace {

// Record types of the file conversation.
enum RecordType : uint16_t {
  kServerErrorRecord = 1,
  kAcknowledge = 2,
  kLoginResult = 5,
  kServerTimeout = 11,
  kMessageEnd = 12,
  kFileData = 15,
  kServerValue = 17,
  kConversationEnd = 24,
  kClientTimeout = 25,
  kServerInfo = 27,
  kFileDone = 28,
  kUploadResume = 29,
  kLoginResultLong = 32,
  kLogin = 34,
  kDownloadRequest = 35,
  kServerHello = 36,
  kAuthenticationParameters = 38,
  kUploadStart = 50,
  kUploadData = 51,
  kUploadQuery = 52,
  kUploadEnd = 53,
  kDownloadStart = 55,
};

constexpr uint64_t kFeatureMask = 1;
constexpr uint64_t kRequiredServerFeature = 1;
constexpr uint32_t kHelloLevel = 17;
constexpr uint8_t kFirstHelloTail = 10;
constexpr uint8_t kSecondHelloTail = 2;
constexpr uint32_t kDefaultTimeout = 240;
constexpr uint32_t kTimeoutLimit = 65536;
constexpr const char* kUserAgent = "ZARadoZorezove/16.0.0.2320";
constexpr std::chrono::milliseconds kObserverInterval{500};
constexpr uint16_t kRefusedStatuses[] = {3, 4, 5};
constexpr uint16_t kDownloadAccepted = 0;
constexpr const char* kTempSuffix = "~";
constexpr const char kPathSeparator = '/';

const char* TextOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

TransferSession::TransferSession(FileTransferRequest& request, TransferDirection direction)
    : request_(request), direction_(direction) {
  status_.request = &request_;
  callbacks_.poll = &TransferSession::Poll;
  callbacks_.poll_context = this;
}

const char* TransferSession::Key() const { return TextOrNull(request_.key); }

bool TransferSession::Run() {
  request_.file_transferred = 0;
  if (CheckRequest() && PrepareLocalFiles() && Connect()) Converse();
  Finish();
  return !error_.HasError();
}

bool TransferSession::CheckRequest() {
  const auto missing = [this](const char* what) {
    error_.SetText(StreamCode::kMissingField, 0, what);
    return false;
  };
  if (request_.file_name.empty()) return missing("filename");
  if (request_.stream_type.empty()) {
    error_.SetText(StreamCode::kUnknownProtocol, 0, "<null>");
    return false;
  }
  if (request_.user_name.empty()) return missing("username");
  if (request_.version.empty()) return missing("version");
  if (request_.stream_context == nullptr) return missing("internal");
  return true;
}

bool TransferSession::PrepareLocalFiles() {
  const std::string& name =
      request_.local_file_name.empty() ? request_.file_name : request_.local_file_name;
  if (request_.local_folder.empty()) {
    local_path_ = name;
  } else {
    if (!IsDirectory(request_.local_folder)) {
      error_.SetText(StreamCode::kNoLocalFolder, 0, request_.local_folder);
      return false;
    }
    local_path_ = request_.local_folder + kPathSeparator + name;
  }
  if (direction_ == TransferDirection::kDownload) return PrepareDownload();
  local_size_ = LocalSourceSize(local_path_);
  if (local_size_ == 0 || !Md5OfPrefix(local_path_, Key(), 0, digest_)) {
    error_.SetText(StreamCode::kLocalFileRead, 0, local_path_);
    return false;
  }
  return true;
}

bool TransferSession::PrepareDownload() {
  temp_path_ = local_path_ + kTempSuffix;
  digest_ = {};
  if (request_.resume != 0) {
    reported_size_ = FileSizeByName(temp_path_);
    // An encrypted partial file shorter than a header and one block holds nothing to go on.
    if (Key() != nullptr && reported_size_ < kMinEncryptedDeploySize) reported_size_ = 0;
    if (reported_size_ != 0) {
      const bool digested = Key() != nullptr
                                ? DeployFileDigest(digest_, Key(), temp_path_, reported_size_,
                                                   nullptr, DeployTail::kInterrupted)
                                : Md5OfPrefix(temp_path_, nullptr, 0, digest_);
      if (!digested) reported_size_ = 0;
    }
  }
  reported_partial_ = reported_size_ != 0;
  if (!reported_partial_) {
    reported_size_ = FileSizeByName(local_path_);
    if (reported_size_ != 0) {
      const bool digested =
          Key() != nullptr ? DeployFileDigest(digest_, Key(), local_path_, reported_size_, nullptr)
                           : Md5OfPrefix(local_path_, nullptr, 0, digest_);
      if (!digested) reported_size_ = 0;
    }
  }
  if (reported_size_ == 0) digest_ = {};
  return true;
}

bool TransferSession::Connect() {
  StreamContext& context = *request_.stream_context;
  context.RegisterBuiltIns(true);
  if (options_.Parse(request_.stream_parameters) != OptionResult::kOk) {
    const size_t at = std::min(options_.ErrorPosition(), request_.stream_parameters.size());
    error_.SetText(StreamCode::kParameterText, 0,
                   std::string_view(request_.stream_parameters).substr(at));
    return false;
  }
  RemoveTlsIdentityOptions(options_);
  bool bad = false;
  if (!ReadBoolParameter(options_, "reduce_observer_calls", reduce_observer_calls_, error_, bad)) {
    reduce_observer_calls_ = true;
  }
  if (!ReadUnsignedParameter(options_, "timeout", timeout_, error_, bad))
    timeout_ = kDefaultTimeout;
  if (bad) return false;
  if (timeout_ >= kTimeoutLimit) {
    error_.SetText(StreamCode::kTimeoutValue, 0, "timeout");
    return false;
  }
  if (options_.Append("_user_agent", kUserAgent) != OptionResult::kOk) {
    error_.Set(StreamCode::kNoMemory);
    return false;
  }
  stack_ = BuildStreamStack(context, request_.stream_type, error_, options_, callbacks_);
  if (stack_ == nullptr) return false;
  if (!stack_->top->Connect()) return false;
  return records_.Open(stack_->top, callbacks_, error_, kRecordBufferSize);
}

bool TransferSession::WriteHello(bool first) {
  const ProtocolHeader header{kFeatureMask, ServerService::kFile, AnsiCodePageCharsetName(),
                              kHelloLevel, first ? kFirstHelloTail : kSecondHelloTail};
  return WriteProtocolHeader(records_, header);
}

bool TransferSession::ReadServerHello() {
  if (!NextTransferRecord()) return false;
  uint64_t features = 0;
  uint64_t unused = 0;
  if (records_.RecordType() != kServerHello || !records_.ReadU64(features) ||
      !records_.ReadU64(unused)) {
    error_.SetNumber(StreamCode::kHttpState, 0, kTransferUnknownRecord);
    return false;
  }
  if ((features & kRequiredServerFeature) == 0) {
    error_.Set(StreamCode::kFraming);
    return false;
  }
  // The server's second answer to the probe carries nothing the transfer needs.
  return NextTransferRecord();
}

bool TransferSession::WriteRequest() {
  if (!WriteHello(false)) return false;
  if (timeout_ != kDefaultTimeout) {
    if (!records_.BeginRecord(kClientTimeout) || !records_.WriteU16(timeout_)) return false;
    if (timeout_ < kDefaultTimeout) records_.SetKeepAliveInterval(timeout_);
  }
  const std::string& password = request_.password;
  if (!records_.BeginRecord(kLogin) || !records_.WriteString16(request_.user_name) ||
      !records_.WriteString16(request_.version) || !records_.WriteString16("") ||
      !records_.WriteScrambledString(TextOrNull(password), password.size())) {
    return false;
  }
  if (!request_.authentication_parameters.empty()) {
    if (!records_.BeginRecord(kAuthenticationParameters)) return false;
    for (const std::string& parameter : request_.authentication_parameters) {
      if (!records_.WriteScrambledString(TextOrNull(parameter), parameter.size())) return false;
    }
  }
  if (!records_.BeginRecord(kServerInfo)) return false;
  const std::string& remote =
      request_.remote_key.empty() ? request_.user_name : request_.remote_key;
  if (direction_ == TransferDirection::kUpload) {
    if (!records_.BeginRecord(kUploadStart) || !records_.WriteString16(remote) ||
        !records_.WriteString16(request_.file_name) || !records_.WriteU64(local_size_) ||
        !records_.BeginRecord(kFileDone)) {
      return false;
    }
    if (request_.resume != 0) {
      if (!records_.BeginRecord(kUploadQuery)) return false;
    } else if (!SendFile(0)) {
      return false;
    }
  } else if (!records_.BeginRecord(kDownloadStart) || !records_.WriteString16(remote) ||
             !records_.WriteString16(request_.file_name) || !records_.BeginRecord(kFileDone) ||
             !records_.BeginRecord(kDownloadRequest) ||
             !records_.WriteString16(request_.file_name) || !records_.WriteU64(reported_size_) ||
             !records_.WriteBytes16(digest_)) {
    return false;
  }
  if (!records_.BeginRecord(kMessageEnd)) return false;
  awaited_id_ = records_.LastBegunId();
  return records_.FlushMessage(true);
}

void TransferSession::Converse() {
  if (!WriteHello(true) || !records_.BeginRecord(kMessageEnd) || !records_.FlushMessage(true)) {
    return;
  }
  if (!ReadServerHello() || !WriteRequest()) return;
  HandleAnswers();
}

bool TransferSession::HandleAnswers() {
  for (;;) {
    if (!NextTransferRecord() || !HandleRecord()) return false;
    if (records_.RecordId() == awaited_id_) return FinishConversation();
    if (error_.HasError()) return false;
  }
}

// The server has answered everything: say goodbye and, where the stream keeps a connection,
// wait for its acknowledgement.
bool TransferSession::FinishConversation() {
  if (error_.HasError()) return false;
  if (!records_.BeginRecord(kConversationEnd) || !records_.FlushMessage(true)) return false;
  const uint16_t goodbye = records_.LastBegunId();
  const std::string& type = request_.stream_type;
  if (!SameWord(type, "http") && !SameWord(type, "https")) {
    while (records_.NextRecord() && records_.RecordId() != goodbye) {
    }
  }
  error_.Clear();
  return true;
}

bool TransferSession::NextTransferRecord() {
  if (!records_.NextRecord()) return false;
  switch (records_.RecordType()) {
    case kServerErrorRecord: {
      uint32_t code = 0;
      if (!ReadU32(code)) return false;
      error_.SetNumber(StreamCode::kServerError, 0, code);
      return false;
    }
    case kAcknowledge:
    case kLoginResult:
    case kServerTimeout:
    case kFileData:
    case kServerValue:
    case kServerInfo:
    case kFileDone:
    case kUploadResume:
    case kLoginResultLong:
    case kDownloadRequest:
    case kServerHello:
      return true;
    default:
      error_.SetNumber(StreamCode::kHttpState, 0, kTransferUnknownRecord);
      return false;
  }
}

bool TransferSession::ReadLoginResult(bool long_form) {
  uint16_t status = 0;
  uint16_t short_value = 0;
  uint32_t value = 0;
  if (!ReadU16(status)) return false;
  if (long_form ? !ReadU32(value) : !ReadU16(short_value)) return false;
  request_.authentication_status = status;
  request_.authentication_value = long_form ? value : short_value;
  if (std::find(std::begin(kRefusedStatuses), std::end(kRefusedStatuses), status) !=
      std::end(kRefusedStatuses)) {
    error_.Set(StreamCode::kAuthenticationRefused);
    return false;
  }
  return true;
}

bool TransferSession::HandleRecord() {
  switch (records_.RecordType()) {
    case kLoginResult:
      return ReadLoginResult(false);
    case kLoginResultLong:
      return ReadLoginResult(true);
    case kServerTimeout: {
      uint16_t seconds = 0;
      if (!ReadU16(seconds)) return false;
      records_.SetKeepAliveInterval(seconds);
      stack_->top->SetOption(static_cast<uint32_t>(LayerType::kTcpip),
                             static_cast<uint32_t>(StreamOption::kTimeout), seconds, 0);
      return true;
    }
    case kServerValue:
    case kServerInfo:
      return ReadU16(request_.server_value);
    case kFileDone:
      request_.file_transferred = data_sent_ ? 1 : 0;
      return true;
    case kFileData:
      return ReceiveFile();
    case kUploadResume:
      return ResumeUpload();
    default:
      return true;
  }
}

bool TransferSession::ResumeUpload() {
  uint64_t held = 0;
  if (!ReadU64(held)) return false;
  uint64_t offset = 0;
  if (held > 0) {
    uint16_t ignored = 0;
    std::array<std::byte, kMd5DigestSize> server{};
    if (!ReadU16(ignored) || !ReadExactly(server)) return false;
    Md5Digest local{};
    // The server's count is taken only while it lies within the file.
    if (held <= local_size_ && Md5OfPrefix(local_path_, Key(), held, local) &&
        std::equal(local.begin(), local.end(), reinterpret_cast<const uint8_t*>(server.data()))) {
      offset = held;
    }
  }
  if (!NextTransferRecord()) return false;
  if (!SendFile(offset) || !records_.BeginRecord(kMessageEnd)) return false;
  awaited_id_ = records_.LastBegunId();
  return records_.FlushMessage(true);
}

bool TransferSession::SendFile(uint64_t offset) {
  const uint64_t size = LocalSourceSize(local_path_);
  std::unique_ptr<LocalSource> source = size == 0 ? nullptr : LocalSource::Open(local_path_, Key());
  if (source == nullptr) {
    error_.SetText(StreamCode::kLocalFileRead, 0, local_path_);
    return false;
  }
  status_.total = size;
  status_.done = offset;
  status_.start = offset;
  Notify(false);
  if (Cancelled() || !source->Skip(offset)) {
    if (!error_.HasError()) error_.SetNumber(StreamCode::kHttpState, 0, kTransferReadFailed);
    return false;
  }
  std::array<std::byte, kTransferPiece> piece{};
  for (;;) {
    const int64_t n = source->Read(piece);
    if (n < 0) {
      error_.SetNumber(StreamCode::kHttpState, 0, kTransferReadFailed);
      return false;
    }
    if (n == 0) break;
    const auto count = static_cast<uint64_t>(n);
    if (!records_.BeginRecord(kUploadData) || !records_.WriteU64(status_.done) ||
        !records_.WriteU64(count) ||
        !records_.WriteRaw(reinterpret_cast<const uint8_t*>(piece.data()),
                           static_cast<size_t>(count))) {
      return false;
    }
    status_.done += count;
    Notify(status_.done >= status_.total);
    if (Cancelled()) return false;
    data_sent_ = true;
  }
  return records_.BeginRecord(kUploadEnd) && records_.WriteU64(size) &&
         records_.WriteBytes16(digest_);
}

bool TransferSession::ReceiveFile() {
  uint16_t status = 0;
  uint8_t append = 0;
  uint64_t size = 0;
  if (!ReadU16(status) || !ReadU8(append) || !ReadU64(size)) return false;
  if (status != kDownloadAccepted) {
    error_.SetNumber(StreamCode::kServerError, 0, 0);
    return false;
  }
  if (size > 0 && !ReceiveData(size, append != 0)) return false;
  // A resumed download that was complete already comes with no data.
  const bool complete_partial = request_.resume != 0 && reported_partial_;
  if (size == 0 && complete_partial && Key() != nullptr && FileSizeByName(temp_path_) != 0) {
    // An encrypted partial file ends in whole blocks without padding: finish it first.
    if (!OpenTemporaryFile(true) || !CloseTemporaryFile(true)) return false;
  }
  if (FileSizeByName(temp_path_) != 0 && (data_received_ || complete_partial)) {
    return MoveIntoPlace();
  }
  return true;
}

bool TransferSession::ReceiveData(uint64_t size, bool append) {
  if (!OpenTemporaryFile(append)) return false;
  const uint64_t held = append ? reported_size_ : 0;
  status_.start = held;
  status_.done = held;
  status_.total = held + size;
  write_position_ = held;
  Notify(false);
  std::array<std::byte, kTransferPiece> piece{};
  uint64_t left = size;
  bool ok = true;
  while (left > 0 && !Cancelled()) {
    const auto take = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    if (!ReadExactly(std::span(piece).first(take)) || !WritePiece(std::span(piece).first(take))) {
      ok = false;
      break;
    }
    data_received_ = true;
    left -= take;
    status_.done += take;
    Notify(status_.done >= status_.total);
    records_.KeepAlive();
  }
  if (!ok) {
    CloseTemporaryFile(false);
    if (request_.resume == 0) FileDelete(temp_path_);
    return false;
  }
  if (Cancelled()) {
    CloseTemporaryFile(false);
    error_.Set(StreamCode::kCancelled);
    return false;
  }
  return CloseTemporaryFile(true);
}

bool TransferSession::OpenTemporaryFile(bool append) {
  // An append continues what was reported: the partial file, or a fresh copy of the local file
  // (never a stale partial file that was not reported).
  if (append && (!reported_partial_ || FileSizeByName(temp_path_) == 0) &&
      !CopyLocalFile(local_path_, temp_path_)) {
    error_.SetText(StreamCode::kLocalFileWrite, 0, temp_path_);
    return false;
  }
  if (Key() != nullptr) {
    ErrorRecord record;
    deploy_writer_ = DeployWriter::Open(temp_path_, Key(), append, false, record);
    if (deploy_writer_ != nullptr) return true;
  } else {
    temp_file_ = PlainFile::Open(temp_path_, true, append);
    if (temp_file_ != nullptr) return true;
  }
  error_.SetText(StreamCode::kLocalFileWrite, 0, local_path_);
  return false;
}

bool TransferSession::WritePiece(std::span<const std::byte> piece) {
  bool ok = false;
  if (deploy_writer_ != nullptr) {
    ErrorRecord record;
    ok = deploy_writer_->Write(write_position_, piece, record);
  } else if (temp_file_ != nullptr) {
    ok = temp_file_->Write(piece) == static_cast<int64_t>(piece.size());
  }
  if (!ok) {
    error_.SetNumber(StreamCode::kHttpState, 0, kTransferWriteFailed);
    return false;
  }
  write_position_ += piece.size();
  return true;
}

bool TransferSession::CloseTemporaryFile(bool complete) {
  bool ok = true;
  if (deploy_writer_ != nullptr) {
    ErrorRecord record;
    ok = deploy_writer_->Close(complete, record);
    deploy_writer_.reset();
  } else if (temp_file_ != nullptr) {
    // Written bytes are made durable, so that a resume or the rename finds them after a crash.
    ok = temp_file_->Flush();
    temp_file_.reset();
  }
  if (!ok && complete) error_.SetNumber(StreamCode::kHttpState, 0, kTransferWriteFailed);
  return ok || !complete;
}

// One replacing rename: the local file is never missing, whatever fails.
bool TransferSession::MoveIntoPlace() {
  if (!FileMove(temp_path_, local_path_)) {
    request_.file_transferred = 0;
    error_.SetText(StreamCode::kLocalFileWrite, 0, local_path_);
    return false;
  }
  request_.file_transferred = 1;
  return true;
}

bool TransferSession::ReadExactly(std::span<std::byte> out) {
  const int32_t got = records_.ReadRaw(reinterpret_cast<uint8_t*>(out.data()), out.size());
  if (got == static_cast<int32_t>(out.size())) return true;
  // A record shorter than its fields is a broken answer.
  error_.Set(StreamCode::kFraming);
  return false;
}

bool TransferSession::ReadU8(uint8_t& value) {
  return ReadExactly(std::as_writable_bytes(std::span(&value, 1)));
}

bool TransferSession::ReadU16(uint16_t& value) {
  if (records_.ReadU16(value)) return true;
  error_.Set(StreamCode::kFraming);
  return false;
}

bool TransferSession::ReadU32(uint32_t& value) {
  if (records_.ReadU32(value)) return true;
  error_.Set(StreamCode::kFraming);
  return false;
}

bool TransferSession::ReadU64(uint64_t& value) {
  if (records_.ReadU64(value)) return true;
  error_.Set(StreamCode::kFraming);
  return false;
}

void TransferSession::Notify(bool force) {
  if (request_.observer == nullptr) return;
  const auto now = platform::CurrentClock().Ticks();
  if (reduce_observer_calls_ && !force && last_notify_ && now >= *last_notify_ &&
      now - *last_notify_ < kObserverInterval) {
    return;
  }
  last_notify_ = now;
  status_.wait_flag = 0;
  request_.observer(status_);
}

bool TransferSession::Cancelled() {
  if (status_.cancel == 0) return false;
  error_.Set(StreamCode::kCancelled);
  return true;
}

bool TransferSession::Poll(void* context) {
  auto* session = static_cast<TransferSession*>(context);
  session->records_.KeepAlive();
  if (session->request_.observer == nullptr) return true;
  session->status_.wait_flag = 1;
  session->request_.observer(session->status_);
  return session->status_.cancel == 0;
}

void TransferSession::Finish() {
  records_.Close();
  if (stack_ != nullptr) {
    stack_->top->Disconnect();
    ReleaseStreamStack(*request_.stream_context, std::move(stack_));
  }
  request_.stream_error = error_.Code();
  request_.system_error = error_.SystemCode();
  request_.error_parameters = error_.Joined().substr(0, kErrorParameterChars);
}

bool RunFileTransfer(FileTransferRequest& request, TransferDirection direction) {
  TransferSession session(request, direction);
  return session.Run();
}

}  // namespace zm::sync
