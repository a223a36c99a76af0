#pragma once

#include <cstdint>
#include <string>

#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/params.h"

namespace vo {

// A named object of the device that the server calls through the server queue. Invoke runs on
// the server queue's thread (or a worker): it reads the call's arguments from the list and
// leaves its results in it; an error left in the calling thread's error record goes back to the
// server in place of the results. The application layer derives its objects from this class and
// keeps them alive while they are registered.
class CvexaObject {
 public:
  explicit CvexaObject(std::u16string name) : name_(std::move(name)) {}
  virtual ~CvexaObject() = default;

  virtual void Invoke(const char16_t* method, CvoParams* params) = 0;

  const std::u16string& name() const { return name_; }

 private:
  std::u16string name_;
};

// A named receiver of the results of queued calls. OnResponse runs on the client queue's thread
// with the call's request id, the error of a failed call (a copy, or none on success), the method
// and the result parameters. After a failed call it may set retry_delay to a number of seconds to
// have the call sent again; it is -1 (no retry) when OnResponse starts.
class CvexaAsyncResponse {
 public:
  explicit CvexaAsyncResponse(std::u16string name) : name_(std::move(name)) {}
  virtual ~CvexaAsyncResponse() = default;

  virtual void OnResponse(int32_t request_id, const ThreadErrorState* error, const char16_t* method,
                          CvoParams* results) = 0;

  const std::u16string& name() const { return name_; }
  int32_t retry_delay() const { return retry_delay_; }
  void set_retry_delay(int32_t seconds) { retry_delay_ = seconds; }

  static constexpr int32_t kNoRetry = -1;

 private:
  std::u16string name_;
  int32_t retry_delay_ = kNoRetry;
};

}  // namespace vo
