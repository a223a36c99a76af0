#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vo {

// The client's numbered properties: one constant table that gives each its registry folder and
// value name, its type, its range and its default (docs/properties.md lists it).
enum class PropertyType : int32_t { kBoolean = 0, kInteger = 1, kString = 2 };

// For integers the range bounds the value, for strings the length in characters. A bound of 0
// is no bound; (0, 0) enforces nothing.
struct PropertyRange {
  int32_t min = 0;
  int32_t max = 0;
};

struct PropertyDescriptor {
  uint32_t id;
  const char16_t* folder;
  PropertyType type;
  PropertyRange range;
  const char16_t* value_name;
  // The default: a boolean or integer in `number`, a string in `text`; the password-policy rows
  // have none.
  bool has_default;
  uint32_t number;
  const char16_t* text;
};

// Property ids that code outside the table refers to.
enum PropertyId : uint32_t {
  kPropServerName = 1,
  kPropServerPort = 2,
  kPropCompanyId = 3,
  kPropDomain = 7,
  kPropUseHttps = 20,
  kPropModel = 1200,
  kPropVexaTraceLevel = 1302,
  kPropVexaTraceSize = 1303,
  kPropUrlPrefix = 1305,
  kPropCompressionEnabled = 1307,
  kPropEncryptionEnabled = 1308,
  kPropClientCwVersion = 1401,
  kPropImapPassword = 1705,
  kPropSmtpPassword = 1804,
  kPropGroupwareType = 2000,
  kPropAppSupportKta = 3300,
  kPropAppSupportPwdPol = 3301,
  kPropAppSupportCallable = 3302,
  kPropZarnSdkVersion = 3303,
  kPropAppVersion = 3304,
  kPropUserName = 10001,
  kPropActivationCode = 10002,
  kPropServerVerificationKey = 10004,
  kPropAutoRegistrationHint = 10005,
  kPropServerVer = 10301,
  kPropVerRefreshTime = 10302,
  kPropRestoreState = 11002,
  kPropRestoreReasonMsg = 11003,
  kPropRegistrationCode = 11200,
};

// Ids from here on are device-local or credentials: never reported to the server.
inline constexpr uint32_t kFirstLocalPropertyId = 10000;

// The rows in table order, without the end row.
std::span<const PropertyDescriptor> PropertyTable();

// Values that are kept sealed for the user (platform/data_protection.h) wherever they are stored.
bool IsCredentialProperty(uint32_t id);

// The client's version text, which the store reports as ClientCWVersion.
inline constexpr std::u16string_view kClientVersionText = u"3.0.13.8778";

}  // namespace vo
