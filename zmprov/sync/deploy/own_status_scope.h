#pragma once

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::sync {

// Runs a piece of deploy work under a communication area of its own, inside the engine lock,
// and copies its status into the caller's record at the end (when one is given). Nested inside
// an engine operation it borrows the engine state for the scope and puts it back.
class OwnStatusScope {
 public:
  explicit OwnStatusScope(ErrorRecord* record);
  ~OwnStatusScope();
  OwnStatusScope(const OwnStatusScope&) = delete;
  OwnStatusScope& operator=(const OwnStatusScope&) = delete;

  bool Ok() const;

 private:
  ErrorRecord* record_;
  SQLCA sqlca_;
  SQLCA* outer_sqlca_ = nullptr;
  bool outer_pending_ = false;
  DatabaseObject* outer_database_ = nullptr;
  DatabaseFailureState* outer_failure_ = nullptr;
  bool nested_ = false;
};

}  // namespace zm::sync
