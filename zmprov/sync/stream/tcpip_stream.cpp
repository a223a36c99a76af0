#include "zmprov/sync/stream/tcpip_stream.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>

#include "platform/net/adapter_address.h"
#include "platform/time/clock.h"
#include "zmprov/sync/stream/socket_error.h"

namespace zm::sync {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kMaxPort = 65535;
constexpr uint32_t kDefaultPortSpan = 100;
constexpr size_t kReceiveBufferSize = size_t{64} * 1024;
constexpr std::chrono::seconds kPollSlice{1};
// A dialled network may take a moment before its hosts are reachable.
constexpr int kDialConnectAttempts = 5;
constexpr std::chrono::milliseconds kDialRetryWait{1000};

DialUpFunctions& InstalledDialUp() {
  static DialUpFunctions functions;
  return functions;
}

uint32_t SocketCode(const platform::TcpSocket& socket) {
  const int e = socket.LastSystemError();
  return e == 0 ? 0 : SocketErrorFromErrno(e);
}

bool TimedOut(Clock::time_point start, uint32_t timeout_seconds) {
  return timeout_seconds != 0 && Clock::now() - start >= std::chrono::seconds(timeout_seconds);
}

// The time-out setting as one wait's limit: 0 is none.
std::chrono::milliseconds TimeLimit(uint32_t timeout_seconds) {
  if (timeout_seconds == 0) return platform::kNoTimeLimit;
  return std::chrono::seconds(timeout_seconds);
}

}  // namespace

void SetDialUpFunctions(const DialUpFunctions& functions) { InstalledDialUp() = functions; }

TcpipClientSyncStream::~TcpipClientSyncStream() = default;

bool TcpipClientSyncStream::Init(OptionList& parameters) {
  parameters.LastMatch("_log_tcpip", OptionList::kMarkRead);
  bool bad = false;
  const bool proxy = parameters.LastMatch("proxy_host", 0) != nullptr ||
                     parameters.LastMatch("proxy_port", 0) != nullptr;
  const char* host_key = proxy ? "proxy_host" : "host";
  const char* port_key = proxy ? "proxy_port" : "port";
  const char* default_port_key = proxy ? "_default_proxy_port" : "_default_port";
  if (!ReadTextParameter(parameters, host_key, host_)) host_ = "localhost";
  uint32_t port = kDefaultSyncPort;
  if (!ReadUnsignedParameter(parameters, port_key, port, error_, bad) && !bad) {
    ReadUnsignedParameter(parameters, default_port_key, port, error_, bad);
  }
  if (!bad && port > kMaxPort) {
    error_.SetNumber(StreamCode::kPortNumber, 0, port);
    bad = true;
  }
  port_ = static_cast<uint16_t>(port);
  uint32_t low = 0;
  uint32_t high = 0;
  if (!bad && ReadRangeParameter(parameters, "client_port", low, high, error_, bad)) {
    if (low > kMaxPort || high > kMaxPort) {
      error_.SetNumber(StreamCode::kPortNumber, 0, low > kMaxPort ? low : high);
      bad = true;
    } else {
      if (high == 0) high = low + kDefaultPortSpan > kMaxPort ? kMaxPort : low + kDefaultPortSpan;
      if (high < low) high = low;
      client_port_low_ = static_cast<uint16_t>(low);
      client_port_high_ = static_cast<uint16_t>(high);
    }
  }
  if (!bad) ReadUnsignedParameter(parameters, "timeout", timeout_, error_, bad);
  ReadTextParameter(parameters, "network_adapter_name", adapter_name_);
  ReadTextParameter(parameters, "client_ip_addr", local_address_);
  ReadTextParameter(parameters, "network_name", network_name_);
  if (!bad) ReadBoolParameter(parameters, "network_leave_open", leave_open_, error_, bad);
  if (bad) {
    init_failed_ = true;
    Fini();
    return false;
  }
  return true;
}

bool TcpipClientSyncStream::Fini() {
  if (dialled_ && !leave_open_ && InstalledDialUp().hang_up != nullptr) {
    InstalledDialUp().hang_up(dial_connection_);
  }
  dialled_ = false;
  return true;
}

std::chrono::milliseconds TcpipClientSyncStream::Slice() const {
  return callbacks_.HasPoll() ? kPollSlice : TimeLimit(timeout_);
}

bool TcpipClientSyncStream::ConnectFrom(uint16_t local_port, bool& port_busy) {
  port_busy = false;
  const platform::LocalEndpoint local{local_address_, local_port};
  // With a poll callback the handshake's wait is cut into slices, between which the callback
  // may stop it; the handshake itself goes on across them.
  const platform::TcpSocket::ConnectPoll poll{kPollSlice, [this] { return callbacks_.GoOn(); }};
  const platform::NetStatus status = socket_.Connect(host_, port_, TimeLimit(timeout_), local,
                                                     callbacks_.HasPoll() ? &poll : nullptr);
  switch (status) {
    case platform::NetStatus::kOk:
      return true;
    case platform::NetStatus::kNameNotResolved:
      error_.SetText(StreamCode::kResolve, static_cast<uint32_t>(SocketError::kHostNotFound),
                     host_);
      return false;
    case platform::NetStatus::kCancelled:
      error_.Set(StreamCode::kCancelled);
      return false;
    case platform::NetStatus::kTimeout:
      error_.Set(StreamCode::kConnectTimeout);
      return false;
    default: {
      const int e = socket_.LastSystemError();
      port_busy = local_port != 0 && (e == EADDRINUSE || e == EADDRNOTAVAIL);
      if (!port_busy) {
        if (e == EAFNOSUPPORT) {
          error_.Set(StreamCode::kSocketCreate, SocketCode(socket_));
        } else {
          error_.Set(StreamCode::kConnect, SocketCode(socket_));
        }
      }
      return false;
    }
  }
}

bool TcpipClientSyncStream::TryConnect() {
  if (socket_.IsOpen()) return false;
  if (!adapter_name_.empty()) {
    const std::optional<std::string> address = platform::AdapterAddress(adapter_name_);
    if (!address) {
      error_.SetText(StreamCode::kResolve, 0, adapter_name_);
      return false;
    }
    local_address_ = *address;
  }
  bool connected = false;
  if (client_port_low_ == 0) {
    bool busy = false;
    connected = ConnectFrom(0, busy);
  } else {
    const uint32_t span = uint32_t{client_port_high_} - client_port_low_ + 1;
    std::random_device seed;
    std::mt19937 random(seed());
    const auto start_port = static_cast<uint16_t>(client_port_low_ + random() % span);
    uint16_t port = start_port;
    const Clock::time_point start = Clock::now();
    for (;;) {
      bool busy = false;
      connected = ConnectFrom(port, busy);
      if (connected || !busy) break;
      if (TimedOut(start, timeout_)) {
        error_.Set(StreamCode::kConnectTimeout);
        break;
      }
      port = port == client_port_high_ ? client_port_low_ : static_cast<uint16_t>(port + 1);
      if (port == start_port) {
        error_.Set(StreamCode::kPortsExhausted);
        break;
      }
    }
  }
  if (!connected) return false;
  error_.Clear();
  if (last_send_ == 0) last_send_ = NowSeconds();
  return true;
}

bool TcpipClientSyncStream::Connect() {
  if (error_.HasError()) return false;
  if (!network_name_.empty()) return Dial() && ConnectAfterDial();
  error_.Clear();
  return TryConnect();
}

bool TcpipClientSyncStream::Dial() {
  error_.Clear();
  const DialUpFunctions& dial_up = InstalledDialUp();
  if (dial_up.dial == nullptr || dial_up.hang_up == nullptr) {
    error_.Set(StreamCode::kDialUnavailable, kDialUnavailableCode);
    return false;
  }
  if (dialled_) return true;
  if (!dial_up.dial(network_name_, dial_connection_)) {
    error_.SetText(StreamCode::kDialFailed, kDialUnavailableCode, network_name_);
    return false;
  }
  dialled_ = true;
  return true;
}

bool TcpipClientSyncStream::ConnectAfterDial() {
  for (int attempt = 0; attempt < kDialConnectAttempts; ++attempt) {
    if (attempt > 0) platform::CurrentClock().Sleep(kDialRetryWait);
    error_.Clear();
    if (TryConnect()) return true;
    if (error_.SystemCode() != static_cast<uint32_t>(SocketError::kHostUnreachable)) break;
  }
  return false;
}

bool TcpipClientSyncStream::Disconnect() {
  socket_.Close();
  received_at_ = received_end_ = 0;
  return !error_.HasError();
}

int TcpipClientSyncStream::WaitReady(bool readable, int32_t length) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    const platform::NetStatus status = socket_.WaitReady(readable, Slice());
    if (status == platform::NetStatus::kOk) return 0;
    if (status == platform::NetStatus::kCancelled) {
      error_.Set(StreamCode::kCancelled);
      return -1;
    }
    if (status != platform::NetStatus::kTimeout) {
      error_.Set(StreamCode::kWait, SocketCode(socket_));
      return -1;
    }
    if (TimedOut(start, timeout_) || (timeout_ != 0 && !callbacks_.HasPoll())) {
      error_.SetNumber(readable ? StreamCode::kReceiveTimeout : StreamCode::kSendTimeout, 0,
                       static_cast<uint32_t>(length));
      return -1;
    }
    if (!callbacks_.GoOn()) {
      error_.Set(StreamCode::kCancelled);
      return -1;
    }
  }
}

int32_t TcpipClientSyncStream::Write(const uint8_t* data, int32_t n) {
  if (error_.HasError()) return -1;
  if (n <= 0) return 0;
  if (!socket_.IsOpen()) {
    error_.SetNumber(StreamCode::kSend, 0, static_cast<uint32_t>(n));
    return -1;
  }
  if (WaitReady(false, n) != 0) return -1;
  const platform::NetStatus status =
      socket_.SendAll(std::as_bytes(std::span(data, static_cast<size_t>(n))), Slice());
  if (status != platform::NetStatus::kOk) {
    if (status == platform::NetStatus::kTimeout) {
      error_.SetNumber(StreamCode::kSendTimeout, 0, static_cast<uint32_t>(n));
    } else {
      error_.SetNumber(StreamCode::kSend, SocketCode(socket_), static_cast<uint32_t>(n));
    }
    return -1;
  }
  last_send_ = NowSeconds();
  return n;
}

int32_t TcpipClientSyncStream::Read(uint8_t* buffer, int32_t n) {
  if (error_.HasError()) return -1;
  if (n <= 0) return 0;
  if (received_at_ == received_end_) {
    if (!socket_.IsOpen()) {
      error_.SetNumber(StreamCode::kReceive, 0, 0);
      return 0;
    }
    if (WaitReady(true, n) != 0) return -1;
    if (received_.empty()) received_.resize(kReceiveBufferSize);
    size_t got = 0;
    const platform::NetStatus status = socket_.ReceiveSome(
        std::as_writable_bytes(std::span(received_)), got, std::chrono::milliseconds(0));
    if (status == platform::NetStatus::kClosed && socket_.LastSystemError() == 0) {
      error_.SetNumber(StreamCode::kReceive, 0, 0);
      return 0;
    }
    if (status != platform::NetStatus::kOk) {
      error_.SetNumber(StreamCode::kReceive, SocketCode(socket_), static_cast<uint32_t>(n));
      return -1;
    }
    received_at_ = 0;
    received_end_ = got;
  }
  const size_t take = std::min(static_cast<size_t>(n), received_end_ - received_at_);
  std::copy_n(received_.data() + received_at_, take, buffer);
  received_at_ += take;
  return static_cast<int32_t>(take);
}

bool TcpipClientSyncStream::Flush(bool) { return !error_.HasError(); }

bool TcpipClientSyncStream::SetOption(uint32_t, uint32_t option, uintptr_t value, uintptr_t) {
  if (option != static_cast<uint32_t>(StreamOption::kTimeout)) return false;
  timeout_ = static_cast<uint32_t>(value);
  return true;
}

uintptr_t TcpipClientSyncStream::GetOption(uint32_t, uint32_t option) {
  if (option == static_cast<uint32_t>(StreamOption::kLastSendTime)) return last_send_;
  return 0;
}

}  // namespace zm::sync
