// The exported node functions. Neither lets an exception out: any failure is a 0 result.

#include <algorithm>
#include <cstdint>
#include <string>

#include "lumtrail/config/nodes/lb_nodes.h"

namespace {

constexpr int32_t kTrue = 1;
constexpr int32_t kFalse = 0;

}  // namespace

// The names of the online nodes, joined with ", " and cut to length - 1 characters; 0 with
// the buffer untouched on failure or for a length below 1.
extern "C" __attribute__((visibility("default"))) int32_t GetOnlineNodes(char16_t* buffer,
                                                                         int32_t length) {
  if (buffer == nullptr || length <= 0) return kFalse;
  try {
    const std::u16string text = com_Telmora_Corrowin::LBNodes::OnlineNodeNames();
    const size_t count = std::min(text.size(), static_cast<size_t>(length) - 1);
    text.copy(buffer, count);
    buffer[count] = u'\0';
    return kTrue;
  } catch (...) {
    return kFalse;
  }
}

// Deletes the node row of a computer (NULL or empty: this computer); 1 when a row went.
extern "C" __attribute__((visibility("default"))) int32_t DeleteNodeEx(
    const char16_t* computer_name) {
  try {
    std::u16string name = computer_name == nullptr ? std::u16string() : computer_name;
    if (name.empty()) name = com_Telmora_Corrowin::GetLocalComputerName();
    return com_Telmora_Corrowin::LBNodes::DeleteNodeRow(name) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}
