#pragma once

#include <cstdint>

#include "vexa/core/param/params.h"
#include "vexa/core/text/vo_string.h"

namespace vo {

class CvexaClient;

// Call types of an object call; the poll and the queued call are the parameter list's own.
enum ObjectCallType : int32_t {
  kCallSynchronous = 101,
  kCallSendOnly = 120,
  kCallServerPoll = kCallTypePoll,
  kCallQueuedAsync = kCallTypeQueued,
};

// The options of one object call. A copy copies every field (fragment calls of an upload carry
// the options of the call they belong to).
struct CvoRequestOptions {
  int32_t call_type = kCallSynchronous;
  uint16_t timeout_seconds = 0;  // 0: no time-out
  int32_t request_id = 0;        // of a queued call, once stored
  CvoString response_object_name;
  CvexaClient* client = nullptr;  // the client that queues a call of type 135; none: current
  bool no_authentication = false;
  CvoString zarnid;          // added to the request address when not empty
  CvoString trace_passport;  // sent as "dravik-passport" when not empty
  bool jvo_channel = false;  // set from the address by every call
};

}  // namespace vo
