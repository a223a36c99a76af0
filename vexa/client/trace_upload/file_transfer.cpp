#include "vexa/client/trace_upload/file_transfer.h"

#include <memory>
#include <mutex>

#include "vexa/client/application/client_app.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/stream/kr_stream.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr int32_t kFilePiece = 10240;
constexpr std::u16string_view kLogFileName = u"vexaLog.txt";
constexpr std::u16string_view kBackupSuffix = u".bak";
constexpr int32_t kFirstSlot = 1;
// Slot 1 and 2 hold the log and its previous generation when the server offers more than one.
constexpr int32_t kLogSlotBound = 1;

struct UploadList {
  std::mutex lock;
  std::vector<std::pair<std::u16string, std::u16string>> files;
};

// Kept for the whole process: a server call may still read it on a queue thread while the
// process ends.
UploadList& Uploads() {
  static UploadList* const list = new UploadList();
  return *list;
}

std::u16string SlotName(std::u16string_view stem, int32_t slot) {
  const std::string digits = std::to_string(slot);
  return std::u16string(stem) + std::u16string(digits.begin(), digits.end());
}

}  // namespace

void AddTraceFileForUpload(std::u16string_view folder, std::u16string_view name) {
  UploadList& list = Uploads();
  std::lock_guard<std::mutex> guard(list.lock);
  list.files.emplace_back(folder, name);
}

std::vector<std::pair<std::u16string, std::u16string>> TraceFilesForUpload() {
  UploadList& list = Uploads();
  std::lock_guard<std::mutex> guard(list.lock);
  return list.files;
}

CVexaFileTransfer::CVexaFileTransfer(CClientApp* app) : CvexaObject(kFileTransferName), app_(app) {}

void CVexaFileTransfer::Invoke(const char16_t* method, CvoParams* params) {
  if (method == nullptr || !EqualsIgnoreCase(method, u"GetTraceFiles")) return;
  CvoParam* slots = params->Find(u"TraceFileSlots", true);
  if (slots == nullptr) return;
  const int32_t n = slots->GetInt();
  FillTraceFiles(params, n);
}

void CVexaFileTransfer::FillTraceFiles(CvoParams* params, int32_t slots) {
  int32_t slot = kFirstSlot;
  if (slots > kLogSlotBound) {
    const std::u16string folder = GetDataFolder();
    const std::u16string log_name =
        SanitizeName(GetApplicationId()) + u"_" + std::u16string(kLogFileName);
    if (AttachTraceFile(params, slot, folder, log_name)) ++slot;
    if (AttachTraceFile(params, slot, folder, log_name + std::u16string(kBackupSuffix))) ++slot;
  }
  for (const auto& [folder, name] : TraceFilesForUpload()) {
    if (slot >= slots) break;
    if (AttachTraceFile(params, slot, folder, name)) ++slot;
  }
  // Both names are looked up with reporting: a call that lacks one fails with 1304.
  CvoParam* user = params->Find(u"UserName", true);
  CvoParam* device = params->Find(u"DeviceName", true);
  CvoConnection* connection = app_->connection();
  if (connection == nullptr) return;
  if (user != nullptr) user->SetString(connection->GetUserName());
  if (device != nullptr) {
    const std::u16string name = connection->GetDeviceName();
    device->SetString(name.c_str());
  }
}

bool CVexaFileTransfer::AttachTraceFile(CvoParams* params, int32_t slot, std::u16string_view folder,
                                        std::u16string_view name) {
  KrFile file;
  if (file.Open(std::u16string(folder) + u"\\" + std::u16string(name), "rb") != 0) return false;
  CvoParam* name_param = params->Find(SlotName(u"TraceFileName", slot), true);
  CvoParam* file_param = params->Find(SlotName(u"TraceFile", slot), true);
  if (name_param == nullptr || file_param == nullptr) return false;
  const std::u16string file_name(name);
  name_param->SetString(file_name.c_str());
  auto content = std::make_unique<KrMemoryFile>();
  uint8_t piece[kFilePiece];
  for (int32_t n; (n = file.Read(piece, kFilePiece)) > 0;) {
    if (content->Write(piece, n) != n) break;
  }
  file.Close();
  file_param->SetBinaryStream(std::move(content));
  return true;
}

}  // namespace vo
