/*
 * Builds, starts and tears down the client, its device objects and the application's own
 * connection, all from one property store. Init reads the profile and hands it to the parts. Start
 * runs Init, sets the HTTPS switch and starts the client before it asks for the device settings.
 * Uninitialize takes the parts down again, after which Init can build them anew. Connection events
 * come back through OnConnectionStatus and property changes through OnPropertyChanged; both end in
 * the atomic callback slots.
 */
#include "vexa/client/application/client_app.h"

#include <new>
#include <string>

#include "platform/registry/registry.h"
#include "platform/system_info.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/call/connection_settings.h"
#include "vexa/client/settings_exchange/settings_exchange.h"
#include "vexa/client/trace_upload/file_transfer.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/registry/registry_values.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/property_table.h"

namespace vo {
namespace {

constexpr char16_t kServerQueueName[] = u"S2D";
constexpr char16_t kClientQueueName[] = u"D2S";
constexpr int32_t kInitFailed = 1;

// The function-local static starts as null, so Exists can look at the slot at any time without
// creating the object.
CClientApp*& InstanceSlot() {
  static CClientApp* app = nullptr;
  return app;
}

constexpr uint32_t kDecimalBase = 10;

// The number that the text's leading digits spell.
uint32_t DecimalValue(std::u16string_view text) {
  // For "250 KB" the value goes 2, 25, 250 and stops at the space. Empty text, a sign or a leading
  // letter gives 0, and a number past 32 bits wraps round.
  uint32_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * kDecimalBase + static_cast<uint32_t>(c - u'0');
  }
  return value;
}

// Makes one of the application object's parts; running out of memory fails the whole Init,
// but the other parts are still made.
template <typename T, typename... Args>
std::unique_ptr<T> MakePart(bool* result, Args&&... args) {
  // Only a failed allocation becomes a null part; any other exception from a constructor leaves
  // Init.
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    *result = false;
    return nullptr;
  }
}

void AnnounceNotConnected(AppCallbacks& callbacks) {
  // The slot is loaded once into a local: another thread may clear it between the test and the
  // call.
  if (StatusCallback status = callbacks.status.load(); status != nullptr) {
    status(kStatusNotConnected, kStatusKindClient, 0, nullptr);
  }
}

}  // namespace

CClientApp* CClientApp::GetInstance() {
  CClientApp*& app = InstanceSlot();
  // Made by the thread that starts the library, before any queue thread exists; it lives as
  // long as the process, since queue threads may still reach it while the process ends.
  if (app == nullptr) app = new CClientApp(GetApplicationId());
  return app;
}

bool CClientApp::Exists() { return InstanceSlot() != nullptr; }

CClientApp::CClientApp(std::u16string_view app_id)
    : settings_(app_id), stored_settings_(&settings_) {
  // Installed before Init makes the connection, because CvoConnection takes its device id, server
  // keys and URL prefix from the process-wide settings.
  SetConnectionSettings(&stored_settings_);
}

CClientApp::~CClientApp() { SetConnectionSettings(nullptr); }

bool CClientApp::Init() {
  if (connection_ != nullptr) return true;
  bool result = true;
  const std::u16string user = settings_.GetText(kPropUserName);
  const std::u16string server = settings_.GetText(kPropServerName);
  const std::u16string company = settings_.GetText(kPropCompanyId);
  const std::u16string activation = settings_.GetText(kPropActivationCode);
  const auto port = static_cast<uint16_t>(settings_.GetNumber(kPropServerPort));

  connection_ = MakePart<CvoConnection>(&result);
  // The trace upload names the connection's user: it carries the client's profile.
  if (connection_ != nullptr) {
    // A profile without a server or port is refused here, but that is only logged: `result` tells
    // of failed allocations alone.
    connection_->SetProfile(server.c_str(), port, company.c_str(), activation.c_str(), user.c_str(),
                            u"");
    ReportError();
    // Made now, before the queue threads read it: afterwards the name is only read.
    connection_->GetDeviceName();
  }
  client_ = MakePart<CQuilletVexaClient>(&result, this, server.c_str(), port, company.c_str(),
                                         user.c_str(), activation.c_str());
  if (client_ == nullptr) result = false;

  file_transfer_ = MakePart<CVexaFileTransfer>(&result, this);
  // The client gets a plain pointer and no ownership, so it must be gone before the object is. The
  // same holds for the two registrations below.
  if (client_ != nullptr && file_transfer_ != nullptr)
    client_->RegisterObject(file_transfer_.get());
  ReportError();
  refresh_agent_ = MakePart<CRefreshDataVexa>(&result, this);
  if (client_ != nullptr && refresh_agent_ != nullptr)
    client_->RegisterObject(refresh_agent_.get());
  ReportError();
  settings_client_ = MakePart<CVoSettingsExchange>(&result, connection_.get(), this);
  settings_agent_ = MakePart<CVexaSettingsExchange>(&result, settings_client_.get(), this);
  if (client_ != nullptr && settings_agent_ != nullptr)
    client_->RegisterObject(settings_agent_.get());
  ReportError();

  // Start announces the same status once more, so a callback that is already set hears it twice on
  // the first start.
  AnnounceNotConnected(callbacks_);
  // A new client version or system reaches the server with the next settings exchange.
  settings_.StoreChecked(kPropClientCwVersion, kClientVersionText, true);
  settings_.StoreChecked(kPropModel, OperatingSystemText(), true);
  return result;
}

int32_t CClientApp::Start() {
  if (!Init()) {
    CallLog(kLogError, u"ClientApp: failed to Initialize Client App.");
    return kInitFailed;
  }
  AnnounceNotConnected(callbacks_);
  // The switch is process-wide and has to be in place before client_->Start below.
  CvoConnection::SetUseHttps(settings_.GetNumber(kPropUseHttps) != 0);
  // Only this start's errors count: an earlier call's record would turn success into failure.
  ClearLastError();
  client_->Start();
  // Taken before the settings calls below, so that their errors do not change what Start returns.
  const int32_t code = LastErrorCode();
  ReportError();
  if (settings_client_ != nullptr) {
    settings_client_->GetDeviceSettings();
    settings_client_->SetServerPropGroup();
  }
  return code;
}

bool CClientApp::Uninitialize() {
  if (client_ != nullptr) {
    // The client is stopped and destroyed first because it holds plain pointers to the device
    // objects released below; the other order would leave it pointing at freed objects.
    client_->Stop();
    ReportError();
    client_.reset();
    ReportError();
  }
  file_transfer_.reset();
  refresh_agent_.reset();
  settings_client_.reset();
  settings_agent_.reset();
  ReportError();
  connection_.reset();
  ReportError();
  // Cleared only after the client is gone, so the application can still hear of status changes
  // during the stop. The ninth slot keeps its value.
  callbacks_.status = nullptr;
  callbacks_.property = nullptr;
  callbacks_.refresh = nullptr;
  callbacks_.fourth = nullptr;
  callbacks_.fifth = nullptr;
  return true;
}

bool CClientApp::ReportError() {
  const ThreadErrorState& error = GetThreadErrorState();
  // The record is read and not cleared: an error that stays in place is logged again by the next
  // call.
  if (error.Code() == 0) return false;
  const std::u16string message = error.ComposeMessage().value_or(std::u16string());
  CallLog(kLogError, u"Error(" + NumberText(error.Code()) + u"): " + message);
  return true;
}

void CClientApp::SetPropertyCallback(PropertyCallback callback) {
  callbacks_.property = callback;
  // Changes of the log's level and size travel over the same bridge, so while no callback is set
  // the store does not pass them on through here.
  settings_.SetChangeCallback(callback != nullptr ? &CClientApp::OnPropertyChanged : nullptr);
}

void CClientApp::ApplyLogLevel(std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) {
    log->SetLevel(static_cast<int32_t>(DecimalValue(text)));
  }
}

void CClientApp::ApplyLogSize(std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) log->SetSizeLimitKB(DecimalValue(text));
}

void CClientApp::OnPropertyChanged(uint32_t id, PropertyType type, const char16_t* text) {
  // Null text counts as empty for the log settings, which makes the level or size 0, while the
  // callback below still receives the null itself.
  const std::u16string_view value = text != nullptr ? text : u"";
  if (id == kPropVexaTraceLevel) ApplyLogLevel(value);
  if (id == kPropVexaTraceSize) ApplyLogSize(value);
  // Without this test a change could create the application object merely to find that it has no
  // callback. After Uninitialize the bridge may still be installed with an empty slot, which the
  // null test below covers.
  if (!Exists()) return;
  if (PropertyCallback callback = GetInstance()->callbacks_.property.load(); callback != nullptr) {
    callback(static_cast<int32_t>(id), static_cast<int32_t>(type), text);
  }
}

std::u16string CClientApp::OperatingSystemText() {
  const platform::KernelVersion version = platform::RunningKernelVersion();
  // Version 0.0 gives an empty text instead of "Workstation 0.0"; version 6.8 gives "Workstation
  // 6.8".
  if (version.major == 0 && version.minor == 0) return std::u16string();
  return u"Workstation " + NumberText(version.major) + u"." + NumberText(version.minor);
}

CQuilletVexaClient::CQuilletVexaClient(CClientApp* app, const char16_t* server, uint16_t port,
                                       const char16_t* company_id, const char16_t* user_name,
                                       const char16_t* activation_code)
    : CvexaClient(server, port, company_id, user_name, kServerQueueName, kClientQueueName,
                  activation_code),
      app_(app) {}

CQuilletVexaClient::~CQuilletVexaClient() = default;

void CQuilletVexaClient::OnError(const ThreadErrorState& error) {
  // Composed as the record's full message and dropped: the queues log their own lines.
  static_cast<void>(error.ComposeMessage());
}

void CQuilletVexaClient::OnConnectionStatus(int32_t status, int32_t /*seconds*/, int32_t error_code,
                                            const char16_t* error_text) {
  CallLog(kLogError, u"VexaClient: connection status - " + NumberText(status));
  // Makes sure that the key exists before the value is written. Both come before the callback, so
  // an application that reads ConnectStatus from inside it finds the new status.
  platform::Registry(platform::RegistryHive::kCurrentUser).CreateKey(kConnectStatusKey);
  RegWriteDwordValue(RegRoot::kCurrentUser, kConnectStatusKey, kConnectStatusValue,
                     static_cast<uint32_t>(status));
  if (StatusCallback callback = app_->callbacks().status.load(); callback != nullptr) {
    callback(status, kStatusKindClient, error_code, error_text);
  }
}

}  // namespace vo
