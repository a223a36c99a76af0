#pragma once

#include "quorvane/vexa.h"

namespace vo {

// Handles cross the interface as the objects' addresses; the interface never validates them.
template <typename T>
T* FromHandle(VXHandle handle) {
  return reinterpret_cast<T*>(handle);
}
template <typename T>
VXHandle ToHandle(T* object) {
  return reinterpret_cast<VXHandle>(object);
}

}  // namespace vo
