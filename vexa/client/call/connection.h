#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/wayline.h"
#include "vexa/client/call/request_options.h"
#include "vexa/core/param/binary.h"

namespace vo {

// The profile a connection reaches the server with. Texts are owned copies; absent where unset.
struct ConnectionProfile {
  std::optional<std::u16string> user_name;
  std::optional<std::u16string> server;
  uint16_t port = 0;
  std::optional<std::u16string> password;
  std::optional<std::u16string> company_id;
  std::optional<std::u16string> device_id_override;
  std::optional<std::u16string> connection_name;  // "S2D", "D2S": the transport's connection id
  std::optional<std::u16string> activation_code;
  std::optional<std::u16string> name_suffix;
  std::optional<std::u16string> device_name;  // cached; dropped when the id or suffix changes
};

// The client's connection to the messaging server: one connect-method connection and one
// transport context, driven through connect (key exchange and URL path forms), send, wait and
// read. Every failure is recorded in the calling thread's error record and returned; 0 is
// success. A connection is used by one thread at a time, except StopOutstandingRequest, which
// another thread may call at any time: the context and the connect-method handle are released
// only under the same lock that it takes, and that lock is never held while a call blocks.
class CvoConnection : public ParamConnection {
 public:
  CvoConnection();
  // A password of 256 or more characters records 2904 and leaves the connection without a
  // profile; callers check the error record after construction.
  CvoConnection(const char16_t* server, uint16_t port, const char16_t* company_id,
                const char16_t* activation_code, const char16_t* user_name,
                const char16_t* password);
  ~CvoConnection() override;
  CvoConnection(const CvoConnection&) = delete;
  CvoConnection& operator=(const CvoConnection&) = delete;

  // 2907 for an empty server, 2908 for port 0; otherwise the profile is replaced whole.
  int32_t SetProfile(const char16_t* server, uint16_t port, const char16_t* company_id,
                     const char16_t* activation_code, const char16_t* user_name,
                     const char16_t* password);
  void SetConnectionName(const char16_t* name);
  void SetDeviceId(const char16_t* id);
  void SetNameSuffix(const char16_t* suffix);

  const char16_t* GetServer() const;
  uint16_t GetPort() const { return profile_.port; }
  const char16_t* GetUserName() const;
  const char16_t* GetPassword() const;
  const char16_t* GetCompanyId() const;
  const char16_t* GetConnectionName() const;
  const char16_t* GetActivationCode() const;
  // The device id, with "__" and the suffix when one is set; built on first use.
  std::u16string GetDeviceName();
  // Copies the profile of another connection (its device name becomes the id override when
  // asked).
  void CopyProfileFrom(CvoConnection& other, bool keep_device_name);

  // 0-10 are stored; otherwise 1302, not recorded.
  static int32_t setDeviceType(int32_t type);
  static int32_t GetDeviceType();
  static void SetUseHttps(bool use_https);

  virtual int32_t Connect();
  virtual bool IsConnected() const { return connected_; }
  void Disconnect();

  int32_t Send(const char16_t* suffix, const char16_t* address_a, const char16_t* address_b,
               WLReadFunction read, void* read_state, const CvoRequestOptions* options);
  int32_t WaitForResponse();
  int32_t SelectResponse(bool* ready);
  int32_t ReadResponse(void* buffer, int32_t size, int32_t* count);
  int32_t CancelRequest();
  void StopOutstandingRequest();

  uint16_t timeout() const { return timeout_; }
  void set_timeout(uint16_t seconds) { timeout_ = seconds; }
  const std::optional<std::u16string>& connection_id() const { return connection_id_; }

  // A binary that the server keeps, by its cookie: attached to the target as a stream that
  // fetches its bytes on demand over a copy of this connection.
  int32_t FetchBinary(const std::u16string& cookie, uint32_t size, CvoBinary* target) override;

  // The seconds clock of time-outs; tests replace it.
  using SecondsClock = uint32_t (*)();
  static void SetSecondsClock(SecondsClock clock);

  static int32_t StatusToError(int32_t status);

 private:
  int32_t Fail(int32_t code, int line, int32_t native = 0);
  void ReleaseTransport();
  void AssignConnectionId();
  void ReleaseConnectionId();
  int32_t CheckDeviceSwap();
  void ArchiveDeviceName();
  int32_t SaveUrlPrefix(const std::u16string& url);
  int32_t ApplySettings();
  int32_t RunPathLoop(std::u16string prefix, const std::u16string& stored,
                      const std::u16string& cid);
  int32_t CheckAndStoreKeys();
  int32_t OpenConnectMethod();
  // Reports a failed transfer by the transport's status, and disconnects.
  int32_t FailTransfer(int32_t line, int32_t transport_result);
  // Closes the connect method that the last attempt used and opens a fresh one for the next.
  bool ReopenConnectMethod();
  bool HandConnectionToContext();
  std::u16string ArchiveValueName() const;
  const char16_t* NameForLog() const;

  uint32_t request_start_ = 0;
  uint16_t timeout_ = 0;
  bool initialised_ = false;
  bool connected_ = false;
  bool crypto_ = false;
  bool connect_method_ = false;
  std::atomic<bool> user_cancel_{false};
  ConnectionProfile profile_;
  std::mutex handle_lock_;  // around every release of the two handles and the foreign-thread stop
  ConnectMethodOps* connect_handle_ = nullptr;
  WLContext* context_ = nullptr;
  CryptoProviderTable* table_ = nullptr;
  std::optional<std::u16string> connection_id_;
};

}  // namespace vo
