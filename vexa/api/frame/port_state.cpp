#include "vexa/api/frame/port_state.h"

#include <string>
#include <system_error>
#include <thread>

#include "quorvane/wayline.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/call_log.h"

namespace vo {
namespace {

constexpr char16_t kTab = u'\t';

std::u16string Widened(const char* text) {
  std::u16string out;
  for (; text != nullptr && *text != '\0'; ++text) {
    out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  }
  return out;
}

std::u16string CertificateText(const WLCertificateInfo& info) {
  return Widened(info.issuer) + kTab + Widened(info.subject) + kTab +
         UnsignedText(info.start.high) + kTab + UnsignedText(info.start.low) + kTab +
         UnsignedText(info.expiry.high) + kTab + UnsignedText(info.expiry.low);
}

void SuspendConnectionThreadProc() {
  CClientApp* app = CClientApp::Exists() ? CClientApp::GetInstance() : nullptr;
  CQuilletVexaClient* client = app != nullptr ? app->client() : nullptr;
  if (client != nullptr && !client->IsStopped()) {
    client->Stop();
    PortLog(kPortLogTrace, u"CVexaPort: SuspendConnectionThreadProc : Stopped Vexal Client.");
  } else {
    PortLog(kPortLogTrace,
            u"CVexaPort: SuspendConnectionThreadProc : Vexa Client already stopped.");
  }
  ReleaseThreadErrorState();
}

}  // namespace

PortState& Port() {
  // Never destroyed: an application may end its process without a shutdown, while the queue
  // threads still call the registered objects and a suspend thread still runs.
  static PortState* state = new PortState;
  return *state;
}

void StartSuspendThread() {
  PortLog(kPortLogError, u"Suspending Connectionion on thread.");
  try {
    std::thread thread(&SuspendConnectionThreadProc);
    std::lock_guard<std::mutex> guard(Port().suspenders_lock);
    Port().suspenders.push_back(std::move(thread));
  } catch (const std::system_error&) {
    CallLog(kLogError, u"ClientApp: failed to create suspend thread.");
  }
}

void JoinSuspendThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(Port().suspenders_lock);
    threads.swap(Port().suspenders);
  }
  for (std::thread& thread : threads) thread.join();
}

void OnServerCertificate(const WLCertificateInfo* certificate, int32_t* accept) {
  if (accept == nullptr) return;
  std::lock_guard<std::mutex> guard(Port().certificate_lock);
  *accept = 0;
  const VXCertificateCallback callback = Port().certificate.load();
  if (callback == nullptr || certificate == nullptr) {
    PortLog(kPortLogError, u"SSL: Server certificate rejected; no callback registered");
    StartSuspendThread();
    return;
  }
  const std::u16string text = CertificateText(*certificate);
  int32_t decision = 0;
  callback(text.c_str(), &decision);
  if (decision != 0) {
    PortLog(kPortLogError, u"SSL: Server certificate accepted by callback");
    *accept = 1;
  } else {
    PortLog(kPortLogError, u"SSL: Server certificate rejected by callback");
    StartSuspendThread();
  }
}

}  // namespace vo
