#include "vexa/client/call/object.h"

#include <cstring>
#include <mutex>

#include "vexa/client/call/call_errors.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/connection_settings.h"
#include "vexa/client/call/initialize.h"
#include "vexa/client/call/method_address_table.h"
#include "vexa/client/call/send_stream.h"
#include "vexa/client/version/server_version.h"
#include "vexa/core/error/error_codes.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voClient";
constexpr size_t kMaxNameUnits = 255;
constexpr int32_t kMaxParamCount = 255;
constexpr uint8_t kFlagBlock = 0x01;
constexpr size_t kResponseFlagsOffset = 1;
constexpr size_t kResponseCodeOffset = 4;
constexpr size_t kResponseCountOffset = 6;
constexpr int32_t kResponseResult = 101;
constexpr int32_t kResponseError = 108;
constexpr int32_t kResponseBatch = 134;
constexpr std::u16string_view kJvoMarker = u"jvo:";
// The transport's path for an object call outside the jvo channel.
constexpr std::u16string_view kDefaultSuffix = u"wm";
constexpr std::u16string_view kRequestAddressA = u"vo://";
constexpr std::u16string_view kRequestAddressB = u"vo://rmi";

QueuedCallHooks queued_hooks;
std::mutex queued_hooks_lock;

// A stream over the response body as the connection reads it.
class CvoReceiveStream : public KrStream {
 public:
  explicit CvoReceiveStream(CvoConnection* connection) : connection_(connection) {}
  int32_t Read(void* buffer, int32_t n) override {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t got = 0;
    while (got < n) {
      int32_t count = 0;
      if (connection_->ReadResponse(bytes + got, n - got, &count) != 0 || count <= 0) break;
      got += count;
    }
    if (LastErrorCode() != 0) return 0;
    if (got < n) {
      ReportError(kErrStreamRead, kSource, __LINE__);
      return 0;
    }
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }

 private:
  CvoConnection* connection_;
};

// Integer and text parameters of a server error answer.
int32_t IntParam(CvoParams* params, std::u16string_view name, bool* present) {
  CvoParam* p = params->Find(name, false);
  *present = p != nullptr && p->type() == kCodeInt;
  return *present ? p->GetInt() : 0;
}

// The response code of an answer header, its 16-bit field already in host order.
int32_t ResponseCode(const std::array<uint8_t, 7>& header) {
  uint16_t code = 0;
  std::memcpy(&code, &header[kResponseCodeOffset], sizeof(code));
  return code;
}

std::u16string TextParam(CvoParams* params, std::u16string_view name) {
  CvoParam* p = params->Find(name, false);
  if (p == nullptr || !IsTextCode(p->type())) return {};
  return p->GetStringCopy().value_or(u"");
}

}  // namespace

void SetQueuedCallHooks(const QueuedCallHooks& hooks) {
  std::lock_guard guard(queued_hooks_lock);
  queued_hooks = hooks;
}

CvoObject::CvoObject(CvoConnection* connection) {
  RequireVOInitialize();
  if (connection == nullptr) {
    ReportError(kErrNoConnection, kSource, __LINE__, u"Invalid connection object.");
  }
  connection_ = connection;
  params_ = std::make_unique<CvoParams>(kDefaultListCode);
}

CvoObject::CvoObject(const char16_t* server, uint16_t port, const char16_t* company_id,
                     const char16_t* activation_code, const char16_t* user_name) {
  RequireVOInitialize();
  owned_connection_ =
      std::make_unique<CvoConnection>(server, port, company_id, activation_code, user_name, u"");
  connection_ = owned_connection_.get();
  params_ = std::make_unique<CvoParams>(kDefaultListCode);
}

CvoObject::~CvoObject() = default;

int32_t CvoObject::Connect() {
  if (connection_ == nullptr) {
    ReportError(kErrNoConnection, kSource, __LINE__, u"Invalid connection object.");
    return kErrNoConnection;
  }
  return connection_->Connect();
}

CvoParam* CvoObject::AddParam(const char16_t* name, int32_t type_code, bool input,
                              const void* value) {
  CvoParam* p = params_->AddParam();
  if (p == nullptr || LastErrorCode() != 0) return nullptr;
  p->set_name(name != nullptr ? std::u16string(name) : std::u16string());
  p->set_kind(input ? kKindInput : kKindOutput);
  if (value == nullptr) return p;
  switch (type_code) {
    case kCodeString:
      p->SetString(static_cast<const char16_t*>(value));
      break;
    case kCodeBoolean:
      p->SetBoolean(*static_cast<const bool*>(value));
      break;
    case kCodeFloat:
      p->SetFloat(*static_cast<const float*>(value));
      break;
    case kCodeDouble:
      p->SetDouble(*static_cast<const double*>(value));
      break;
    case kCodeBinary: {
      auto* binary = const_cast<CvoBinary*>(static_cast<const CvoBinary*>(value));
      if (binary->HasStream()) {
        p->SetBinaryStream(binary->DetachStream());
      } else {
        p->SetBinary(binary->data().data(), binary->data().size());
      }
      break;
    }
    case kCodeInt:
      p->SetInt(*static_cast<const int32_t*>(value));
      break;
    case kCodeInt16:
      p->SetInt16(*static_cast<const int16_t*>(value));
      break;
    case kCodeNumber32:
      p->SetNumber32(*static_cast<const uint32_t*>(value));
      break;
    case kCodeNumber16:
      p->SetNumber16(*static_cast<const uint16_t*>(value));
      break;
    case kCodeRecordset:
      p->SetRecordset(const_cast<CvoRecordset*>(static_cast<const CvoRecordset*>(value)));
      break;
    case kCodeCompactDate:
      p->SetDateTime(*static_cast<const CvoDateTime*>(value));
      break;
    case kCodeInt64AsInput: {
      const auto number = static_cast<uint64_t>(*static_cast<const int64_t*>(value));
      p->SetInt64(static_cast<uint32_t>(number), static_cast<uint32_t>(number >> 32));
      break;
    }
    case kCodeChunked:
      p->SetChunkedStream(std::make_unique<BorrowedStreamReader>(
          const_cast<VoBinaryStreamReader*>(static_cast<const VoBinaryStreamReader*>(value))));
      break;
    case kCodeStreamedRef:
      ReportError(kErrUnknownTypeCode, kSource, __LINE__, u"Unknown data type.");
      p->SetInt(*static_cast<const int32_t*>(value));
      break;
    default:
      ReportError(kErrUnknownTypeCode, kSource, __LINE__, u"Unknown data type.");
      break;
  }
  return p;
}

bool CvoObject::HasPendingResponse() const {
  const int32_t count = response_header_[kResponseCountOffset];
  return count != 0 && received_ < count;
}

void CvoObject::Execute(CvoRequestOptions* options, const char16_t* address,
                        const char16_t* method) {
  const std::u16string address_text = address != nullptr ? address : u"";
  const std::u16string method_text = method != nullptr ? method : u"";
  CallLog(kLogError, u"CvoObject::Execute: " + address_text + u":" + method_text);
  CvoRequestOptions defaults;
  CvoRequestOptions& opts = options != nullptr ? *options : defaults;
  if (connection_ == nullptr) {
    ReportError(kErrNoConnection, kSource, __LINE__, u"Invalid connection object.");
    return;
  }
  if (opts.call_type != kCallQueuedAsync && !RefreshStaleServerVersion()) return;
  const CallTarget target = ResolveTarget(address_text, method_text);
  opts.jvo_channel = target.jvo_channel;
  if (target.method.size() > kMaxNameUnits) {
    ReportError(kErrMethodTooLong, kSource, __LINE__, u"Method name too long.");
  } else if (target.address.size() > kMaxNameUnits) {
    ReportError(kErrMethodTooLong, kSource, __LINE__, u"Object address too long.");
  } else if (opts.call_type != kCallServerPoll && params_->GetCount() > kMaxParamCount) {
    ReportError(kErrTooManyParams, kSource, __LINE__);
  } else if (opts.call_type == kCallQueuedAsync) {
    ExecuteQueued(opts, target.address.c_str(), target.method.c_str());
  } else {
    ExecuteNow(opts, target.suffix, target.address.c_str(), target.method.c_str());
  }
  FinishCall(opts);
}

bool CvoObject::RefreshStaleServerVersion() {
  if (!ServerVersionInfo::IsStale()) return true;
  CallLog(kLogError, u"execute:  refreshing stale ServerVersionInfo");
  ServerVersionInfo::RefreshVersionInfo(*connection_);
  if (const ThreadErrorState& error = GetThreadErrorState(); error.Code() != 0) {
    CallLog(kLogError, u"RefreshVersionInfo failed.");
    CallLogError(error.Code(), error.NativeCode(), error.Text());
    return false;
  }
  CallLog(kLogError, u"got ServerVersionInfo: " + ServerVersionInfo::GetVersion() + u"," +
                         NumberText(ServerVersionInfo::GetProtocolVersion()));
  ClearLastError();
  return true;
}

CvoObject::CallTarget CvoObject::ResolveTarget(const std::u16string& address,
                                               const std::u16string& method) {
  CallTarget target{address, method, std::u16string(kDefaultSuffix), false};
  if (ServerVersionInfo::IsServerCapableOf(u"jvo")) {
    CallLog(kLogTrace, u"CvoObject::Execute connecting to Jvo channel capable server");
    if (MethodAddressTable::Translate(target.method, target.address)) {
      CallLog(kLogError, u"CvoObject::Execute:  Switching object call from '" + address +
                             u"' to '" + target.address + u"' ");
    }
  }
  const size_t jvo_at = target.address.find(kJvoMarker);
  target.jvo_channel = jvo_at != std::u16string::npos;
  if (target.jvo_channel) {
    target.suffix = u"wm2/" + SanitizeName(GetConnectionSettings().ApplicationId()) + u"/" +
                    target.address.substr(jvo_at + kJvoMarker.size());
  }
  return target;
}

void CvoObject::ExecuteQueued(CvoRequestOptions& options, const char16_t* address,
                              const char16_t* method) {
  QueuedCallHooks hooks;
  {
    std::lock_guard guard(queued_hooks_lock);
    hooks = queued_hooks;
  }
  CvexaClient* client = options.client;
  if (client == nullptr && hooks.current_client != nullptr) client = hooks.current_client();
  if (client == nullptr || hooks.queue == nullptr) {
    ReportError(kErrNoClient, kSource, __LINE__,
                u"A CvexaClient object must be declared prior to invoking a server-side object "
                u"asyncronously.");
    return;
  }
  HandleD2sStreaming(*this, options);
  if (LastErrorCode() != 0) return;
  int32_t id = 0;
  hooks.queue(client, address, method, options.timeout_seconds, params_.get(),
              options.response_object_name.c_str(), &id);
  options.request_id = id;
}

void CvoObject::ExecuteNow(CvoRequestOptions& options, const std::u16string& suffix,
                           const char16_t* address, const char16_t* method) {
  connection_->set_timeout(options.timeout_seconds);
  if (LastErrorCode() != 0) return;
  auto stream = std::make_unique<CvoSendStream>(this, options);
  const int32_t count =
      options.call_type == kCallServerPoll ? announced_count_ : params_->GetCount();
  if (WriteRequestHeader(stream->wrapper(), *this, options, count, address, method) != 0) {
    return;
  }
  std::u16string request_address(kRequestAddressB);
  if (options.zarnid.GetLength() > 0) {
    request_address += u"?zarnid=" + UrlEncode(options.zarnid.View());
  }
  body_failure_.reset();
  const int32_t sent =
      connection_->Send(suffix.c_str(), kRequestAddressA.data(), request_address.c_str(),
                        &SendStreamReadCallback, stream.release(), &options);
  if (sent != 0) {
    // A body that failed while it was pulled reports its own error, not the transport's.
    if (body_failure_) GetThreadErrorState() = *body_failure_;
    return;
  }
  response_header_ = {};
  received_ = 0;
  if (connection_->WaitForResponse() != 0) return;
  if (options.call_type == kCallSendOnly) return;
  if (options.call_type == kCallServerPoll) params_->Clear();
  int32_t code = 0;
  if (ParseStreamedResponse(&code) != 0 || LastErrorCode() != 0) return;
  switch (code) {
    case kResponseResult:
    case kResponseBatch:
      break;
    case kResponseError:
      ApplyServerError();
      break;
    default:
      ReportError(kErrUnknownResponse, kSource, __LINE__, u"Unknown server response.");
      break;
  }
}

void CvoObject::ApplyServerError() {
  bool has_code = false;
  bool has_native = false;
  const int32_t code = IntParam(params_.get(), u"EC", &has_code);
  const int32_t native = IntParam(params_.get(), u"NEC", &has_native);
  const std::u16string message = TextParam(params_.get(), u"MSG");
  const std::u16string detail = TextParam(params_.get(), u"DET");
  const std::u16string source = TextParam(params_.get(), u"SRC");
  ClearLastError();
  if (code == 0) {
    // An error answer without a code must not read as success.
    ReportError(kErrUnknownResponse, kSource, __LINE__, u"Unknown server response.");
    return;
  }
  ThreadErrorState& error = GetThreadErrorState();
  error.Record(code, detail.c_str(), native, message.c_str());
  error.SetSource(source, kNoSourceLine);
}

void CvoObject::FinishCall(CvoRequestOptions& options) {
  const int32_t code = LastErrorCode();
  if (code == 0 || options.call_type == kCallQueuedAsync) return;
  CallLog(kLogError, u"CvoObject::Execute: CancelRequest: Error: " + NumberText(code));
  connection_->CancelRequest();
  if (code == kErrOldServerKey) {
    // The request was sealed with an old server key: the next connect fetches new keys.
    using Key = ConnectionSettings::Key;
    GetConnectionSettings().WriteKey(Key::kServerPublic, u"");
    GetConnectionSettings().WriteKey(Key::kServerAuth, u"");
  }
}

int32_t CvoObject::ParseStreamedResponse(int32_t* response_code) {
  CvoReceiveStream stream(connection_);
  CvoStreamWrapper wrapper(&stream);
  const int32_t announced = response_header_[kResponseCountOffset];
  int32_t result = 0;
  if (received_ == announced) {
    result = wrapper.ReadResponseHeader(std::span<uint8_t, 7>(response_header_));
    received_ = 0;
    if (result == 0) {
      *response_code = ResponseCode(response_header_);
      if (*response_code == kResponseError || response_header_[kResponseCountOffset] == 0) {
        params_->Clear();
      }
      if ((response_header_[kResponseFlagsOffset] & kFlagBlock) != 0) {
        result = wrapper.ReadBytes(block_.data(), block_.size());
        if (result == 0) holds_block_ = true;
      }
    }
  } else {
    params_->Clear();
    *response_code = ResponseCode(response_header_);
  }
  if (result == 0) {
    params_->set_connection(connection_);
    result = params_->Read(&wrapper, response_header_[kResponseCountOffset], *response_code);
    if (result == 0) result = LastErrorCode();
  }
  if (result == 0) {
    received_ += params_->GetCount();
    return 0;
  }
  response_header_ = {};
  received_ = 0;
  CallLog(kLogError, u"CvoObject::ParseStreamedResponse: CancelRequest: Error: " +
                         NumberText(LastErrorCode()));
  connection_->CancelRequest();
  return LastErrorCode() != 0 ? LastErrorCode() : result;
}

int32_t WriteRequestHeader(CvoStreamWrapper* wrapper, const CvoObject& object,
                           const CvoRequestOptions& options, int32_t param_count,
                           std::u16string_view address, std::u16string_view method) {
  constexpr size_t kHeaderSize = 18;
  constexpr uint8_t kMarker = 0x0C;
  constexpr uint16_t kNoValue = 0xFFFF;
  constexpr size_t kBlockSize = 16;
  constexpr size_t kMarkerOffset = 0;
  constexpr size_t kFlagsOffset = 2;
  constexpr size_t kLengthOffset = 3;
  constexpr size_t kCallTypeOffset = 5;
  constexpr size_t kNoValueOffsets[] = {11, 13};
  constexpr size_t kCountOffset = 15;
  constexpr size_t kAddressUnitsOffset = 16;
  constexpr size_t kMethodUnitsOffset = 17;
  std::array<uint8_t, kHeaderSize> header{};
  const bool block = object.holds_block();
  const auto length = static_cast<uint16_t>(kHeaderSize + 2 * (address.size() + method.size()) +
                                            (block ? kBlockSize : 0));
  const auto call_type = static_cast<uint16_t>(options.call_type);
  // The 16-bit fields go in host order: the wrapper turns them big-endian as it writes.
  header[kMarkerOffset] = kMarker;
  header[kFlagsOffset] = block ? kFlagBlock : 0;
  std::memcpy(&header[kLengthOffset], &length, sizeof(length));
  std::memcpy(&header[kCallTypeOffset], &call_type, sizeof(call_type));
  for (size_t offset : kNoValueOffsets) std::memcpy(&header[offset], &kNoValue, sizeof(kNoValue));
  // Only a poll's announced count may exceed a byte: it keeps its low 8 bits.
  header[kCountOffset] = static_cast<uint8_t>(param_count);
  header[kAddressUnitsOffset] = static_cast<uint8_t>(address.size());
  header[kMethodUnitsOffset] = static_cast<uint8_t>(method.size());
  if (const int32_t r = wrapper->WriteRequestHeader(header); r != 0) return r;
  if (const int32_t r = wrapper->WriteWString(address); r != 0) return r;
  if (const int32_t r = wrapper->WriteWString(method); r != 0) return r;
  if (block) return wrapper->WriteBytes(object.request_block().data(), kBlockSize);
  return 0;
}

}  // namespace vo
