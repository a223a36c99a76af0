#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "zmprov/sync/stream/client_sync_stream.h"

namespace zm::sync {

inline constexpr uint32_t kDefaultTimeoutSeconds = 240;
inline constexpr uint16_t kDefaultSyncPort = 2439;
// The system code of a dial-up network that cannot be dialled.
inline constexpr uint32_t kDialUnavailableCode = static_cast<uint32_t>(-100);

// Dialling a named network before connecting. The platform has no dial-up networks, so the
// pair is absent unless an embedding program installs one; without it a "network_name" fails
// with 203. Process-wide; install it before any stream connects.
struct DialUpFunctions {
  // Dials the network unattended; true with a handle for HangUp.
  bool (*dial)(const std::string& network, uintptr_t& connection) = nullptr;
  void (*hang_up)(uintptr_t connection) = nullptr;
};
void SetDialUpFunctions(const DialUpFunctions& functions);

// The bottom layer of every stack: one TCP connection to the server, or to a proxy. Waits are
// cut into one-second slices when the caller has a poll callback, so that it can cancel.
class TcpipClientSyncStream final : public ClientSyncStreamBase {
 public:
  using ClientSyncStreamBase::ClientSyncStreamBase;
  ~TcpipClientSyncStream() override;

  bool Init(OptionList& parameters) override;
  bool Fini() override;
  bool Connect() override;
  bool Disconnect() override;
  int32_t Write(const uint8_t* data, int32_t n) override;
  int32_t Read(uint8_t* buffer, int32_t n) override;
  bool Flush(bool final) override;
  bool SetOption(uint32_t layer_type, uint32_t option, uintptr_t value, uintptr_t extra) override;
  uintptr_t GetOption(uint32_t layer_type, uint32_t option) override;
  bool EndExchangeStep() override { return false; }

 private:
  bool TryConnect();
  // Dials "network_name" once per layer: false with 203 or 204.
  bool Dial();
  // Tries while the network's hosts are still unreachable, waiting between tries.
  bool ConnectAfterDial();
  bool ConnectFrom(uint16_t local_port, bool& port_busy);
  // 0 when ready, -1 with the error set.
  int WaitReady(bool readable, int32_t length);
  std::chrono::milliseconds Slice() const;

  std::string host_;
  uint16_t port_ = kDefaultSyncPort;
  uint16_t client_port_low_ = 0;
  uint16_t client_port_high_ = 0;
  uint32_t timeout_ = kDefaultTimeoutSeconds;
  platform::TcpSocket socket_;
  bool leave_open_ = false;
  std::string adapter_name_;
  std::string local_address_;
  std::string network_name_;
  bool dialled_ = false;
  uintptr_t dial_connection_ = 0;
  uint32_t last_send_ = 0;
  // Bytes received ahead of the reader; emptied at Disconnect.
  std::vector<uint8_t> received_;
  size_t received_at_ = 0;
  size_t received_end_ = 0;
};

}  // namespace zm::sync
