#include "zmprov/sync/tls/hdci_stream.h"

namespace zm::sync {

HdciClientSyncStream::~HdciClientSyncStream() = default;

int HdciClientSyncStream::IoOpen(void*) { return kHdciOk; }

int HdciClientSyncStream::IoRead(void* context, uint8_t* buffer, size_t size, size_t* count) {
  auto* self = static_cast<HdciClientSyncStream*>(context);
  const int32_t got = self->lower_->Read(buffer, static_cast<int32_t>(size));
  *count = got > 0 ? static_cast<size_t>(got) : 0;
  if (got == 0) return kHdciEndOfData;
  return got < 0 ? kHdciFailed : kHdciOk;
}

// Every byte must go: a short write is a failure.
int HdciClientSyncStream::IoWrite(void* context, const uint8_t* data, size_t size) {
  auto* self = static_cast<HdciClientSyncStream*>(context);
  const auto n = static_cast<int32_t>(size);
  return self->lower_->WriteAll(data, n) == n ? kHdciOk : kHdciFailed;
}

void HdciClientSyncStream::Report(const HdciErrorRecord* record) {
  if (record == nullptr) {
    error_.Set(StreamCode::kTlsIo);
    return;
  }
  if (record->text != nullptr && *record->text != nullptr) {
    error_.SetText(record->code, record->system_code, *record->text);
  } else {
    error_.Set(record->code, record->system_code);
  }
}

bool HdciClientSyncStream::Release() {
  if (error_iface_ != nullptr && error_iface_->release != nullptr) {
    error_iface_->release(environment_, &plugin_error_);
  }
  return ClientSyncStreamBase::Release();
}

bool HdciClientSyncStream::Init(OptionList& parameters) {
  if (error_.HasError()) return false;
  parameters.LastMatch("_log_hdci", OptionList::kMarkRead);
  if (stream_iface_ == nullptr || stream_iface_->create == nullptr) {
    error_.SetText(StreamCode::kUnknownLayer, 0, "hdci");
    return false;
  }
  stream_ = stream_iface_->create(environment_, &io_, this, 0, &plugin_error_);
  if (stream_ == nullptr) {
    Report(&plugin_error_);
    Fini();
    return false;
  }
  parms_ = std::make_unique<PluginParms>(parameters);
  if (stream_iface_->configure(stream_, 0, parms_->Head()) != 0) {
    Report(stream_iface_->error_info(stream_));
    Fini();
    return false;
  }
  parms_->MarkUsed(parameters);
  if (!lower_->Init(parameters)) {
    Fini();
    return false;
  }
  return true;
}

bool HdciClientSyncStream::Fini() {
  if (stream_ != nullptr) {
    stream_iface_->end(stream_);
    stream_iface_->destroy(stream_);
    stream_ = nullptr;
  }
  parms_.reset();
  return lower_->Fini();
}

bool HdciClientSyncStream::Connect() {
  if (error_.HasError()) return false;
  connection_ = connection_iface_->create(stream_, &io_, this, 0, &plugin_error_);
  if (connection_ == nullptr) {
    Report(&plugin_error_);
    return false;
  }
  if (!lower_->Connect()) {
    connection_iface_->close(connection_);
    connection_ = nullptr;
    return false;
  }
  return true;
}

bool HdciClientSyncStream::Disconnect() {
  const bool had_error = error_.HasError();
  if (connection_ != nullptr) {
    connection_iface_->close(connection_);
    connection_ = nullptr;
  }
  lower_->Disconnect();
  if (!error_.HasError()) return true;
  if (had_error) return false;
  // Failures while closing a clean conversation are not errors.
  error_.Clear();
  return true;
}

int32_t HdciClientSyncStream::Write(const uint8_t* data, int32_t n) {
  if (error_.HasError()) return -1;
  if (!tls_on_) return lower_->Write(data, n);
  if (connection_ == nullptr) {
    error_.SetNumber(StreamCode::kSend, 0, static_cast<uint32_t>(n));
    return -1;
  }
  if (connection_iface_->write(connection_, data, static_cast<size_t>(n)) == kHdciOk) return n;
  Report(connection_iface_->error_info(connection_));
  return -1;
}

int32_t HdciClientSyncStream::Read(uint8_t* buffer, int32_t n) {
  if (error_.HasError()) return -1;
  if (!tls_on_) return lower_->Read(buffer, n);
  if (connection_ == nullptr) {
    error_.SetNumber(StreamCode::kReceive, 0, 0);
    return -1;
  }
  size_t count = 0;
  int result = kHdciTryAgain;
  while (result == kHdciTryAgain) {
    result = connection_iface_->read(connection_, buffer, static_cast<size_t>(n), &count);
  }
  if (result == kHdciOk) {
    if (count > 0) return static_cast<int32_t>(count);
    error_.SetNumber(StreamCode::kReceive, 0, 0);
    return 0;
  }
  Report(connection_iface_->error_info(connection_));
  return -1;
}

bool HdciClientSyncStream::Flush(bool final) {
  if (error_.HasError()) return false;
  // While TLS is off (a proxy's CONNECT) there is nothing of the plug-in's to push.
  if (tls_on_ && connection_ != nullptr && connection_iface_->flush(connection_) != kHdciOk) {
    Report(connection_iface_->error_info(connection_));
    return false;
  }
  return lower_->Flush(final);
}

bool HdciClientSyncStream::SetOption(uint32_t layer_type, uint32_t option, uintptr_t value,
                                     uintptr_t extra) {
  switch (static_cast<StreamOption>(option)) {
    case StreamOption::kTlsOn:
      tls_on_ = value != 0;
      return true;
    case StreamOption::kTlsEnvironment:
      environment_ = OptionAddress<void>(value);
      return true;
    case StreamOption::kTlsStreamIface:
      stream_iface_ = OptionAddress<const HdciStreamIface>(value);
      return true;
    case StreamOption::kTlsConnectionIface:
      connection_iface_ = OptionAddress<const HdciStreamConnIface>(value);
      return true;
    case StreamOption::kTlsErrorIface:
      error_iface_ = OptionAddress<const HdciErrorIface>(value);
      return true;
    default:
      return lower_->SetOption(layer_type, option, value, extra);
  }
}

uintptr_t HdciClientSyncStream::GetOption(uint32_t layer_type, uint32_t option) {
  return lower_->GetOption(layer_type, option);
}

bool HdciClientSyncStream::EndExchangeStep() { return lower_->EndExchangeStep(); }

}  // namespace zm::sync
