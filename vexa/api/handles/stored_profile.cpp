/*
 * Reads the connection profile, the HTTPS choice and the configured state out of the application
 * object's settings, which every function here reaches through GetInstance and so creates on first
 * use.
 */
#include "vexa/api/handles/stored_profile.h"

#include "platform/text/ascii.h"
#include "quorvane/vexa.h"
#include "quorvane/wayline.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/client/application/client_app.h"
#include "vexa/core/settings/property_table.h"

namespace vo {

StoredProfile ReadStoredProfile(bool upper_case_user) {
  CClientSettings& settings = CClientApp::GetInstance()->settings();
  StoredProfile profile;
  profile.server = settings.GetText(kPropServerName);
  // The cast keeps the low 16 bits: a stored 65537 would give port 1, and a stored 0 stays 0.
  profile.port = static_cast<uint16_t>(settings.GetNumber(kPropServerPort));
  profile.company_id = settings.GetText(kPropCompanyId);
  profile.activation_code = settings.GetText(kPropActivationCode);
  profile.user_name = settings.GetText(kPropUserName);
  if (upper_case_user) profile.user_name = platform::AsciiUpperText(profile.user_name);
  return profile;
}

void ApplyHttpsSwitch() {
  const bool use_https = CClientApp::GetInstance()->settings().GetRecentNumber(kPropUseHttps) != 0;
  WLSetUseHttps(use_https ? 1 : 0);
}

bool RequireConfigured() {
  if (CClientApp::GetInstance()->settings().IsConfigured()) return true;
  ReportPortError(VXERR_NotConfigured, u"Connection not configured.");
  return false;
}

}  // namespace vo
