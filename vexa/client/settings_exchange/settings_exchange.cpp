#include "vexa/client/settings_exchange/settings_exchange.h"

#include <string>
#include <vector>

#include "common/text/wide_string.h"
#include "common/time/date_time.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/call_log.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/param/type_codes.h"
#include "vexa/core/recordset/recordset.h"
#include "vexa/core/settings/property_table.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr int32_t kDefaultYear = 2001;
constexpr int32_t kDefaultMonth = 1;
constexpr int32_t kDefaultDay = 1;
// Text fields of the change set have no bound.
constexpr int32_t kUnboundedText = 0;
constexpr char16_t kPropIdField[] = u"PropId";
constexpr char16_t kSubfolderField[] = u"Subfolder";
constexpr char16_t kNewValueField[] = u"NewValue";
constexpr char16_t kDisplayModeField[] = u"DisplayMode";
constexpr char16_t kDeviceNameParam[] = u"sDeviceName";
constexpr char16_t kTimestampParam[] = u"dtDeviceTimestamp";
constexpr char16_t kChangeSetParam[] = u"rsChangeSet";
constexpr char16_t kModTimeParam[] = u"ModTime";
constexpr char16_t kServerChangeSetParam[] = u"ChangeSet";
constexpr char16_t kNotificationValue[] = u"1";

// The exchange's parameters are added as the server expects them: with kind 1.
constexpr bool kExchangeParamInput = false;

void Notify(CClientSettings& settings, uint32_t note) {
  if (CClientSettings::ChangeCallback callback = settings.change_callback(); callback != nullptr) {
    callback(note, PropertyType::kBoolean, kNotificationValue);
  }
}

}  // namespace

CVoSettingsExchange::CVoSettingsExchange(CvoConnection* connection, CClientApp* app)
    : CvoObject(connection), connection_(connection), app_(app) {}

CvoRequestOptions CVoSettingsExchange::QueuedOptions() const {
  CvoRequestOptions options;
  options.call_type = kCallQueuedAsync;
  options.timeout_seconds = kSettingsCallTimeoutSeconds;
  return options;
}

CvoDateTime CVoSettingsExchange::StoredTimestamp() {
  int year = kDefaultYear, month = kDefaultMonth, day = kDefaultDay;
  int hour = 0, minute = 0, second = 0;
  DateTime stamp;
  if (stamp.ParseISO8601(app_->settings().ReadTimestamp()) == 0 && stamp.HasDate()) {
    stamp.GetDate(&year, &month, &day);
    if (stamp.HasTime()) stamp.GetTime(&hour, &minute, &second);
  }
  CvoDateTime compact;
  compact.Set(year, month, day, hour, minute, second);
  return compact;
}

void CVoSettingsExchange::GetDeviceSettings() {
  CvoAutoLock lock(&CClientSettings::ModifiedLock());
  CvoRequestOptions options = QueuedOptions();
  const CvoDateTime stamp = StoredTimestamp();
  const std::u16string device = connection_->GetDeviceName();
  ClearLastError();
  params()->Clear();
  AddParam(kDeviceNameParam, kCodeString, kExchangeParamInput, device.c_str());
  AddParam(kTimestampParam, kCodeCompactDate, kExchangeParamInput, &stamp);
  Execute(&options, kSettingsExchangeAddress, u"GetDeviceSettings");
}

bool CVoSettingsExchange::SetServerPropGroup() {
  CvoAutoLock lock(&CClientSettings::ModifiedLock());
  CClientSettings& settings = app_->settings();
  // Local changes wait until the server has sent its settings once.
  if (settings.ReadTimestamp().empty()) return false;
  CvoRequestOptions options = QueuedOptions();
  const CvoDateTime stamp = StoredTimestamp();

  std::vector<ChangeRecord> records;
  settings.CollectChangeSet(&records);
  if (records.empty()) return false;

  CvoRecordset change_set;
  change_set.CreateField(kPropIdField, kRsInt32, 0);
  change_set.CreateField(kSubfolderField, kRsText, kUnboundedText);
  change_set.CreateField(kNewValueField, kRsText, kUnboundedText);
  change_set.CreateTemporaryTable();
  if (LastErrorCode() == 0) change_set.Open();
  for (const ChangeRecord& record : records) {
    if (LastErrorCode() != 0) break;
    change_set.AddNew();
    change_set.SetInt(kPropIdField, static_cast<int32_t>(record.id));
    change_set.SetString(kSubfolderField, record.subfolder);
    change_set.SetString(kNewValueField, record.value);
    if (LastErrorCode() == 0) change_set.Update();
  }
  if (LastErrorCode() != 0) return false;

  const std::u16string device = connection_->GetDeviceName();
  ClearLastError();
  params()->Clear();
  AddParam(kDeviceNameParam, kCodeString, kExchangeParamInput, device.c_str());
  AddParam(kChangeSetParam, kCodeRecordset, kExchangeParamInput, &change_set);
  AddParam(kTimestampParam, kCodeCompactDate, kExchangeParamInput, &stamp);
  Execute(&options, kSettingsExchangeAddress, u"SetServerPropGroup");
  const bool queued = LastErrorCode() == 0;
  // The list refers to the change set, which ends here.
  params()->Clear();
  // Entries that could not be handed to the queue stay for the next round.
  if (!queued) return false;
  settings.ClearModified();
  return true;
}

CVexaSettingsExchange::CVexaSettingsExchange(CVoSettingsExchange* sender, CClientApp* app)
    : CvexaObject(kSettingsExchangeName), sender_(sender), app_(app) {}

void CVexaSettingsExchange::Invoke(const char16_t* method, CvoParams* params) {
  const std::u16string_view name = method == nullptr ? u"" : method;
  if (EqualsIgnoreCase(name, u"PropChange")) {
    ApplyChangeSet(params);
  } else if (EqualsIgnoreCase(name, u"SettingsComplete")) {
    Notify(app_->settings(), kNoteSettingsComplete);
  }
}

void CVexaSettingsExchange::ApplyChangeSet(CvoParams* params) {
  CClientSettings& settings = app_->settings();
  CvoParam* mod_time = params->Find(kModTimeParam, true);
  if (mod_time == nullptr) return;
  CvoDateTime compact;
  mod_time->GetDateTime(&compact);
  if (LastErrorCode() != 0) return;
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  compact.Get(&year, &month, &day, &hour, &minute, &second);
  DateTime server_time;
  server_time.SetDateTime(year, month, day, hour, minute, second);
  CWideString server_text;
  server_time.FormatISO8601(server_text, false);
  const std::u16string server_stamp(server_text.View());
  const std::u16string stored = settings.ReadTimestamp();
  CallLog(kLogTrace, u"The two timestamps are: Server timestamp: " + server_stamp +
                         u",  Client timestamp:" + stored);
  if (server_stamp == stored) return;

  CvoParam* change_param = params->Find(kServerChangeSetParam, true);
  if (change_param == nullptr) return;
  CvoRecordset rows;
  change_param->GetRecordset(&rows);
  if (LastErrorCode() != 0) return;
  for (rows.MoveFirst(); LastErrorCode() == 0; rows.MoveNext()) {
    const auto id = static_cast<uint32_t>(rows.GetInt(kPropIdField));
    const std::u16string subfolder = rows.GetString(kSubfolderField);
    const std::u16string value = rows.GetString(kNewValueField);
    // An empty prefix from the server never replaces the device's working one.
    if (id == kPropUrlPrefix && value.empty()) continue;
    if (id == kPropVexaTraceLevel && settings.Differs(id, value)) CClientApp::ApplyLogLevel(value);
    const int32_t display_mode = rows.GetInt(kDisplayModeField);
    settings.ApplyServerChange(id, value, subfolder, server_stamp, display_mode);
    // A row that could not be applied does not stop the others.
    ClearLastError();
  }
  // The end of the rows is no error of the call.
  if (LastErrorCode() == kErrDbNoCurrentRecord) ClearLastError();
  Notify(settings, kNoteSettingsApplied);
  if (sender_ != nullptr) sender_->SetServerPropGroup();
}

}  // namespace vo
