/*
 * Measures free storage and counts failed attempts to decide whether and when the server queue may
 * connect. IsLowStorage does the central work: it flips the process-wide low_storage flag,
 * announces each change through the callback and starts a checker thread when storage runs low.
 * That thread calls IsLowStorage again at intervals until it returns false or the event is set.
 * checker_event_, guarded by checker_lock_, exists exactly as long as a checker is considered
 * running.
 */
#include "vexa/client/queue/connection_conditions.h"

#include <algorithm>
#include <atomic>

#include "platform/file/free_space.h"
#include "platform/path.h"
#include "vexa/client/call/call_log.h"
#include "vexa/client/queue/queue_errors.h"
#include "vexa/client/queue/queue_time.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/store/folders.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voConnectionConditions";
constexpr uint64_t kFreeSpaceCap = 536870911;
constexpr int32_t kAttemptsWithoutDelay = 2;

std::atomic<bool> low_storage{false};

bool RealFreeSpace(const std::u16string& path, uint64_t* free_bytes, int32_t* error) {
  platform::FreeSpace space;
  const platform::SystemError failure = platform::FreeSpaceOf(platform::NativePath(path), &space);
  if (failure != platform::SystemError::kSuccess) {
    *error = static_cast<int32_t>(failure);
    return false;
  }
  *free_bytes = space.available;
  return true;
}

// Atomic because the checker thread may load it while another thread replaces it.
std::atomic<FreeSpaceQuery> free_space_query{&RealFreeSpace};

void Log(std::u16string_view text) { CallLog(kLogError, text); }

}  // namespace

void SetFreeSpaceQuery(FreeSpaceQuery query) {
  free_space_query.store(query != nullptr ? query : &RealFreeSpace);
}

bool IsLowStorageFlagSet() { return low_storage.load(); }
void ClearLowStorageFlag() { low_storage.store(false); }

CvoConnectionConditions::CvoConnectionConditions(ConnectionConditionCallback callback,
                                                 void* context)
    : callback_(callback), context_(context) {}

CvoConnectionConditions::~CvoConnectionConditions() { Shutdown(); }

// Must not run on the checker thread, and so not from a callback made there, because a thread
// cannot join itself.
void CvoConnectionConditions::Shutdown() {
  {
    std::lock_guard guard(checker_lock_);
    if (checker_event_ != nullptr) checker_event_->Set();
  }
  // Joined without the lock, which the checker needs to finish. The callback is cleared only
  // afterwards, so the checker never sees it change.
  if (checker_.joinable()) checker_.join();
  callback_ = nullptr;
  context_ = nullptr;
}

void CvoConnectionConditions::Reset() {
  delay_ = 0;
  attempts_ = 0;
}

// The first and second failures give a delay of 0, the third and later ones 10 seconds, until
// Reset starts the count again.
void CvoConnectionConditions::NextReconnectDelay() {
  const int32_t attempts = ++attempts_;
  delay_ = attempts <= kAttemptsWithoutDelay ? 0 : kMaxDelaySeconds;
}

int32_t CvoConnectionConditions::GetRetryConnectionDelay() {
  if (IsLowStorage()) {
    Log(u"GetRetryConnectionDelay(): low storage");
    ReportError(kErrLowStorage, kSource, __LINE__);
    return kLowStorageDelaySeconds;
  }
  if (delay_ > kMaxDelaySeconds) delay_ = kMaxDelaySeconds;
  return delay_;
}

// Reads the flag without measuring; it is as fresh as the last IsLowStorage call.
bool CvoConnectionConditions::CanConnect() {
  if (low_storage.load()) return false;
  Log(u"Device is cradled. It is OK to connect");
  return true;
}

bool CvoConnectionConditions::checker_running() {
  std::lock_guard guard(checker_lock_);
  return checker_event_ != nullptr;
}

void CvoConnectionConditions::Notify(int32_t code) {
  if (callback_ != nullptr && context_ != nullptr) callback_(code, context_);
}

bool CvoConnectionConditions::IsLowStorage() {
  uint64_t free_bytes = 0;
  int32_t error = 0;
  // When free space cannot be read, the answer is "not low" and the flag keeps its value.
  if (!free_space_query.load()(GetDataFolder(), &free_bytes, &error)) {
    Log(u"CvoConnectionConditions::IsLowStorage -- GetDiskFreeSpaceEx API failed with err: " +
        NumberText(error));
    return false;
  }
  // The cap keeps the cast from wrapping: 4 GiB plus 1 MiB would otherwise become 1 MiB and look
  // low.
  const auto free_now = static_cast<uint32_t>(std::min(free_bytes, kFreeSpaceCap));
  // Recovery needs 256 bytes more than the threshold, so that small changes do not flip the state.
  // Storage turns low at 4194303 bytes, is still low at 4194400 and recovers at 4194560.
  if (low_storage.load() && free_now < kLowStorageRecovery) {
    Log(u"CvoConnectionConditions::IsLowStorage -- Storage insufficient at " +
        NumberText(free_now) + u" bytes");
    return true;
  }
  if (free_now >= kLowStorageThreshold) {
    // The exchange lets only one thread see the change, so a recovery is announced once even if
    // the queue and the checker find it together.
    if (low_storage.exchange(false)) {
      Log(u"CvoConnectionConditions::IsLowStorage -- Memory sufficient at " + NumberText(free_now) +
          u" bytes");
      {
        std::lock_guard guard(checker_lock_);
        if (checker_event_ != nullptr) checker_event_->Set();
      }
      Log(u"CvoConnectionConditions::LowStorageChecker: Sufficient memory exists");
      // Called without checker_lock_, since the callback may lead back to IsLowStorage and
      // StartChecker, which take it.
      Notify(CC_READY_TO_CONNECT);
    }
    return false;
  }
  if (!low_storage.exchange(true)) {
    Log(u"CvoConnectionConditions::IsLowStorage -- Low Storage at " + NumberText(free_now) +
        u" bytes");
    Notify(CC_CANNOT_CONNECT);
    StartChecker();
  }
  return true;
}

void CvoConnectionConditions::StartChecker() {
  std::unique_lock guard(checker_lock_);
  if (checker_.joinable() && checker_.get_id() == std::this_thread::get_id()) {
    // The checker itself found storage low again after a recovery: it goes on watching.
    if (checker_event_ != nullptr) checker_event_->Reset();
    return;
  }
  if (checker_event_ != nullptr) return;
  if (checker_.joinable()) {
    // The last checker has given up its event and is ending.
    guard.unlock();
    checker_.join();
    guard.lock();
    // The lock was released during the join, so another caller may have started a checker
    // meanwhile.
    if (checker_event_ != nullptr) return;
  }
  checker_event_ = std::make_unique<CvoEvent>(true, false);
  checker_ = std::thread(&CvoConnectionConditions::RunChecker, this);
}

void CvoConnectionConditions::RunChecker() {
  CvoEvent* event = nullptr;
  {
    // Waits until StartChecker has finished storing the thread object. The pointer stays valid
    // outside the lock because only this thread destroys the event, at its end.
    std::lock_guard guard(checker_lock_);
    event = checker_event_.get();
  }
  // Each round waits first and measures afterwards. A set event ends the loop without another
  // measurement.
  while (WaitOnClock(*event, kCheckerIntervalMs) == CvoEvent::kTimedOut && IsLowStorage()) {
  }
  std::lock_guard guard(checker_lock_);
  checker_event_.reset();
}

}  // namespace vo
