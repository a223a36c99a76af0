#pragma once

#include <cstdint>
#include <filesystem>

// Security attributes for objects that several processes of the product share (files, pipes
// and the like that a service and its tools open). On this system they come down to the file
// mode the object is made with.
struct SharedSecurityDescriptor {
  uint32_t revision = 0;
  std::filesystem::perms mode = std::filesystem::perms::none;
};

struct SharedSecurityAttributes {
  uint32_t length = 0;  // 12, as the structure has always been sized
  SharedSecurityDescriptor* descriptor = nullptr;
  bool inherit_handle = false;
};

// Fills the caller's descriptor (revision 1) with read and write access for the owner and the
// owner's group, and the attributes with the length, the descriptor and no inheritance.
// 0, or 87 (invalid parameter) for a missing argument.
uint32_t InitSharedSecurityAttributes(SharedSecurityAttributes* attributes,
                                      SharedSecurityDescriptor* descriptor);
