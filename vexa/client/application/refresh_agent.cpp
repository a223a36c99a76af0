/*
 * Answers the server's refresh call by flagging the data for a full fetch, resetting the stored
 * settings, asking the server for them anew and telling the application through a named event and
 * its refresh callback.
 */
#include <string>

#include "platform/named_signal.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/settings_exchange/settings_exchange.h"
#include "vexa/core/registry/registry_values.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr char16_t kRefreshAgentName[] = u"VexaClientAgent";
constexpr char16_t kRefreshMethod[] = u"Init";
constexpr std::u16string_view kRestartEventSuffix = u":VOMessaging:Restart";
constexpr size_t kMaxUserNameUnits = 128;
// The flag that tells the application's next start that its data is to be fetched anew.
constexpr uint32_t kRefreshAllDataSet = 1;

}  // namespace

CRefreshDataVexa::CRefreshDataVexa(CClientApp* app) : CvexaObject(kRefreshAgentName), app_(app) {}

void CRefreshDataVexa::Invoke(const char16_t* method, CvoParams* /*params*/) {
  // A null method reads as empty and is refused like any other unknown name. The comparison is
  // exact, so "init" is refused too.
  const std::u16string_view name = method == nullptr ? u"" : method;
  if (name != kRefreshMethod) {
    CallLog(kLogError,
            u"CRefreshDataVexa: Not handling SyncAgent method invoked: " + std::u16string(name));
    return;
  }
  CClientSettings& settings = app_->settings();
  // Written before the event is signalled, so that a restart which follows the event already finds
  // the flag.
  RegWriteDwordValue(RegRoot::kCurrentUser, settings.config_path(), kRefreshAllDataValue,
                     kRefreshAllDataSet);
  settings.ResetToDefaults();
  if (CVoSettingsExchange* exchange = app_->settings_client(); exchange != nullptr) {
    exchange->GetDeviceSettings();
  }
  settings.MarkConnectionModified();
  std::u16string user = platform::CurrentUserName().substr(0, kMaxUserNameUnits);
  // For the user "Anna" the event is "anna:VOMessaging:Restart". Whoever waits for it must build
  // the name with the same cut and lower case.
  platform::SignalNamedEvent(LowerText(user) + std::u16string(kRestartEventSuffix));
  if (RefreshCallback refresh = app_->callbacks().refresh.load(); refresh != nullptr) refresh();
}

}  // namespace vo
