#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {

// The catalogue's code of a failure that no layer named.
inline constexpr int32_t kErrUnknownException = 1603;

// Runs the body of an exported function so that no exception leaves it: running out of memory
// records 1600, anything else 1603, and the function then returns that code (or, for the
// functions that return no code, the given fallback).
template <typename Body>
int32_t GuardCode(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportError(kErrMemory, u"CVexaPort", 0);
    return kErrMemory;
  } catch (...) {
    ReportError(kErrUnknownException, u"CVexaPort", 0);
    return kErrUnknownException;
  }
}

template <typename Result, typename Body>
Result GuardValue(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    ReportError(kErrMemory, u"CVexaPort", 0);
  } catch (...) {
    ReportError(kErrUnknownException, u"CVexaPort", 0);
  }
  return fallback;
}

template <typename Body>
void GuardVoid(Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    ReportError(kErrMemory, u"CVexaPort", 0);
  } catch (...) {
    ReportError(kErrUnknownException, u"CVexaPort", 0);
  }
}

}  // namespace vo
