#pragma once

#include <cstdint>

#include "zmprov/engine/value/value_ref.h"

namespace zm {

// Where one expression node's value lives while a statement runs: the typed bytes, the NULL
// bit and, for conditions, the truth bit. Slots are made in the statement arena when the
// statement is prepared; a column reference shares the slot its row source fills, a temporary
// or group-by reference the slot of the node it stands for. A condition whose two bits are
// clear is false.
struct DsSlot {
  ValueRef value;
  bool null;
  bool truth;

  void SetNull() {
    null = true;
    truth = false;
  }
  void SetTruth(bool t) {
    null = false;
    truth = t;
  }
  void SetValue() {
    null = false;
    truth = true;
  }
  // SetNull or SetValue, chosen without a branch.
  void SetNullOrValue(bool is_null) {
    null = is_null;
    truth = !is_null;
  }
};

}  // namespace zm
