#pragma once

#include <cstdint>

#include "vexa/client/call/object.h"
#include "vexa/client/call/request_options.h"
#include "vexa/client/queue/device_objects.h"
#include "vexa/core/datetime/compact_date_time.h"

namespace vo {

class CClientApp;

// The device's half of the settings exchange with the server object "SettingsExchange": asks
// for the server's settings ("GetDeviceSettings") and reports the device's own changes
// ("SetServerPropGroup"), both as queued calls, so they survive restarts and lost connections.
// Both run under the store's Modified lock, which every write of a change entry takes too: the
// entries reported are exactly those cleared, and the parameter list is never shared between
// the application's thread and the server queue's.
class CVoSettingsExchange : public CvoObject {
 public:
  CVoSettingsExchange(CvoConnection* connection, CClientApp* app);

  // Queues the request; errors stay in the calling thread's error record.
  void GetDeviceSettings();
  // True when a change set was queued. With no settings received yet, nothing to report, or a
  // call that could not be queued, false, and the change entries stay for the next round.
  bool SetServerPropGroup();

  // The store's Timestamp as a compact date-time; 2001-01-01 00:00:00 while it is empty.
  CvoDateTime StoredTimestamp();

 private:
  CvoRequestOptions QueuedOptions() const;

  CvoConnection* connection_;
  CClientApp* app_;
};

// "SettingsExchange" on the device: the server pushes its settings ("PropChange") and says when
// it has finished ("SettingsComplete"). Runs on the server queue's thread.
class CVexaSettingsExchange : public CvexaObject {
 public:
  CVexaSettingsExchange(CVoSettingsExchange* sender, CClientApp* app);
  void Invoke(const char16_t* method, CvoParams* params) override;

 private:
  void ApplyChangeSet(CvoParams* params);

  CVoSettingsExchange* sender_;
  CClientApp* app_;
};

// The server object and the notifications of the exchange.
inline constexpr char16_t kSettingsExchangeAddress[] =
    u"vonet:SettingsExchange.dll:SettingsExchange";
inline constexpr char16_t kSettingsExchangeName[] = u"SettingsExchange";
inline constexpr uint32_t kNoteSettingsApplied = 20000;
inline constexpr uint32_t kNoteSettingsComplete = 20001;
inline constexpr uint16_t kSettingsCallTimeoutSeconds = 900;

}  // namespace vo
