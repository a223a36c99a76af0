#include "vexa/api/frame/export_guard.h"

#include <new>

#include "vexa/api/frame/port_log.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {

int32_t RecordCaughtException() noexcept {
  int32_t code = kErrUnknownException;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    code = kErrMemory;
  } catch (...) {
  }
  try {
    ReportError(code, kPortSource, kPortSourceLine);
  } catch (...) {
    // Even the record could not be written: the code alone tells the caller.
  }
  return code;
}

}  // namespace vo
