#include "vexa/client/call/method_address_table.h"

#include <string_view>

#include "platform/text/ascii.h"
#include "vexa/client/version/server_version.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

struct Translation {
  std::u16string_view key;    // upper-case method "@" VONET address
  std::u16string_view value;  // method "@" jvo address "@" lowest version
};

constexpr Translation kTranslations[] = {
    {u"ADDDEVICEREGISTRATION@VONET:DEVICEMANAGEMENT.DLL:DEVICEMANAGEMENT",
     u"register@jvo:com.quorvane.zarn.jvo.services.Registration@2.2.0.0"},
    {u"DELETEDEVICEREGISTRATION@VONET:DEVICEMANAGEMENT.DLL:DEVICEMANAGEMENT",
     u"delete@jvo:com.quorvane.zarn.jvo.services.Registration@2.2.0.0"},
    {u"EXECUTE@VONET:ZARNBRIDGE.DLL:ZARNMESSAGECHANNEL",
     u"execute@jvo:com.quorvane.zarn.jvo.services.MessageChannelObject@2.2.2.0"},
    {u"EXECUTE2@VONET:ZARNBRIDGE.DLL:ZARNMESSAGECHANNEL",
     u"execute2@jvo:com.quorvane.zarn.jvo.services.MessageChannelObject@2.2.2.0"},
};

}  // namespace

bool MethodAddressTable::Translate(std::u16string& method, std::u16string& address) {
  const std::u16string key = platform::AsciiUpperText(method + u"@" + address);
  for (const Translation& entry : kTranslations) {
    if (entry.key != key) continue;
    const size_t first = entry.value.find(u'@');
    const size_t last = entry.value.rfind(u'@');
    const std::u16string lowest(entry.value.substr(last + 1));
    if (!VersionAtLeast(ServerVersionInfo::GetVersion(), lowest)) return false;
    method = std::u16string(entry.value.substr(0, first));
    address = std::u16string(entry.value.substr(first + 1, last - first - 1));
    return true;
  }
  return false;
}

}  // namespace vo
