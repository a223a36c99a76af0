#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "vexa/client/application/app_callbacks.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/client/stored_connection_settings.h"
#include "vexa/client/client/vexa_client.h"
#include "vexa/core/settings/client_settings.h"

namespace vo {

class CClientApp;
class CVexaFileTransfer;
class CVoSettingsExchange;
class CVexaSettingsExchange;

// Status events of the client reach the application: the log, the registry's ConnectStatus and
// the status callback.
class CQuilletVexaClient : public CvexaClient {
 public:
  CQuilletVexaClient(CClientApp* app, const char16_t* server, uint16_t port,
                     const char16_t* company_id, const char16_t* user_name,
                     const char16_t* activation_code);
  ~CQuilletVexaClient() override;

  void OnError(const ThreadErrorState& error) override;
  void OnConnectionStatus(int32_t status, int32_t seconds, int32_t error_code,
                          const char16_t* error_text) override;

 private:
  CClientApp* app_;
};

// "VexaClientAgent": the server's request for a full refresh of the device's data.
class CRefreshDataVexa : public CvexaObject {
 public:
  explicit CRefreshDataVexa(CClientApp* app);
  void Invoke(const char16_t* method, CvoParams* params) override;

 private:
  CClientApp* app_;
};

// The process's application object: the property store, the client with its queues, the
// connection of the application's own calls, the library's three device objects and the
// application's callbacks. Made on first use with the application id in force then, and kept
// until the process ends. Init, Start and Uninitialize are called from the application's
// thread that drives the library, never while another of them runs.
class CClientApp {
 public:
  static CClientApp* GetInstance();
  // Whether the object was made (without making it).
  static bool Exists();

  bool Init();
  // 0 when the client started, else its code (1 when it could not be initialised).
  int32_t Start();
  bool Uninitialize();
  // Logs the calling thread's error, when it has one; true then.
  bool ReportError();

  CClientSettings& settings() { return settings_; }
  AppCallbacks& callbacks() { return callbacks_; }
  CQuilletVexaClient* client() const { return client_.get(); }
  CvoConnection* connection() const { return connection_.get(); }
  CVoSettingsExchange* settings_client() const { return settings_client_.get(); }

  // Installs or removes the bridge from the store's changes to the property callback.
  void SetPropertyCallback(PropertyCallback callback);
  // The store's change callback while the application listens.
  static void OnPropertyChanged(uint32_t id, PropertyType type, const char16_t* text);

  // The client log's level or size limit (KB) from a property's decimal text, when the log runs.
  static void ApplyLogLevel(std::u16string_view text);
  static void ApplyLogSize(std::u16string_view text);

  // The model text reported to the server: "Workstation " and the kernel's major.minor.
  static std::u16string OperatingSystemText();

  ~CClientApp();

 private:
  explicit CClientApp(std::u16string_view app_id);

  CClientSettings settings_;
  StoredConnectionSettings stored_settings_;
  std::unique_ptr<CQuilletVexaClient> client_;
  std::unique_ptr<CvoConnection> connection_;
  std::unique_ptr<CVexaFileTransfer> file_transfer_;
  std::unique_ptr<CRefreshDataVexa> refresh_agent_;
  std::unique_ptr<CVoSettingsExchange> settings_client_;
  std::unique_ptr<CVexaSettingsExchange> settings_agent_;
  AppCallbacks callbacks_;
};

// Registry place of the last connection status.
inline constexpr std::u16string_view kConnectStatusKey =
    u"software\\Quorvane\\Messaging Client\\VOMessaging";
inline constexpr std::u16string_view kConnectStatusValue = u"ConnectStatus";
inline constexpr std::u16string_view kRefreshAllDataValue = u"RefreshAllData";
// Callback kinds of the property types.
inline constexpr int32_t kStatusKindClient = 1;

}  // namespace vo
