#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "quorvane/vexa.h"
#include "vexa/api/handles/registered_objects.h"

namespace vo {

// What the interface keeps for the process beyond the application object: the device objects
// and result receivers the application registered (owned here until shutdown, in order of
// registration), and the certificate callback with the lock that runs one check at a time.
// The lists are used from the application's one driving thread.
struct PortState {
  std::vector<std::unique_ptr<MessagingClientVexaObject>> objects;
  std::vector<std::unique_ptr<MessagingClientVexaAsyncResponseObject>> receivers;
  std::atomic<VXCertificateCallback> certificate{nullptr};
  std::mutex certificate_lock;
  // The threads that stop the client after a rejected certificate; shutdown waits for them
  // before it frees the client they use.
  std::vector<std::thread> suspenders;
  std::mutex suspenders_lock;
};

PortState& Port();

// The transport's hook for a server certificate that failed verification: the application's
// certificate callback decides; a rejection stops the client on a thread of its own.
void OnServerCertificate(const WLCertificateInfo* certificate, int32_t* accept);
void StartSuspendThread();
// Waits for every suspend thread started so far.
void JoinSuspendThreads();

}  // namespace vo
