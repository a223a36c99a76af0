#include "wayline/packet/wm_packet.h"

#include <iterator>

namespace wayline {
namespace {

constexpr int32_t kCompressionSettingFast = 3;
constexpr int32_t kCompressionSettingDefault = 6;
constexpr int32_t kCompressionSettingBest = 9;

constexpr const char16_t* kDeviceTypeNames[] = {
    u"ce",     u"palm",   u"epoc", u"rim",  u"smartphone", u"windows",
    u"syncml", u"iphone", u"ce6",  u"rim6", u"android",
};

}  // namespace

uint8_t WMCompressionBits(int32_t setting) {
  switch (setting) {
    case kCompressionSettingFast:
      return kCompressionFast;
    case kCompressionSettingDefault:
      return kCompressionDefault;
    case kCompressionSettingBest:
      return kCompressionBest;
    default:
      return 0;
  }
}

const char16_t* device_type_name(int32_t device_type) {
  if (device_type < 0 || device_type >= static_cast<int32_t>(std::size(kDeviceTypeNames))) {
    return u"";
  }
  return kDeviceTypeNames[device_type];
}

}  // namespace wayline
