#include "common/system/shared_security.h"

#include "platform/system_error.h"

namespace {

constexpr uint32_t kDescriptorRevision = 1;
constexpr uint32_t kAttributesLength = 12;

// The processes that share these objects run as the product's account or its group, which
// stands for the system, administrators and signed-in users; other accounts are kept out
// rather than given a world-writable object.
constexpr std::filesystem::perms kSharedMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
    std::filesystem::perms::group_read | std::filesystem::perms::group_write;

}  // namespace

uint32_t InitSharedSecurityAttributes(SharedSecurityAttributes* attributes,
                                      SharedSecurityDescriptor* descriptor) {
  if (attributes == nullptr || descriptor == nullptr) {
    return static_cast<uint32_t>(platform::SystemError::kInvalidParameter);
  }
  descriptor->revision = kDescriptorRevision;
  descriptor->mode = kSharedMode;
  attributes->length = kAttributesLength;
  attributes->descriptor = descriptor;
  attributes->inherit_handle = false;
  return static_cast<uint32_t>(platform::SystemError::kSuccess);
}
