#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/client/queue/device_objects.h"

namespace vo {

class CClientApp;

// "QuilletFileTransfer": answers the server's "GetTraceFiles" with the client log, its previous
// generation and the files the application offered, each into the next free slot pair that
// the server provided ("TraceFileName<k>", "TraceFile<k>"), below the slot bound it names.
// Runs on the server queue's thread.
class CVexaFileTransfer : public CvexaObject {
 public:
  explicit CVexaFileTransfer(CClientApp* app);
  void Invoke(const char16_t* method, CvoParams* params) override;

  void FillTraceFiles(CvoParams* params, int32_t slots);
  // Puts the file into slot `slot`; false when it cannot be read or the slot is missing.
  static bool AttachTraceFile(CvoParams* params, int32_t slot, std::u16string_view folder,
                              std::u16string_view name);

 private:
  CClientApp* app_;
};

// The files the application offers for upload, in the order offered; kept until the library
// ends. Any thread.
void AddTraceFileForUpload(std::u16string_view folder, std::u16string_view name);
std::vector<std::pair<std::u16string, std::u16string>> TraceFilesForUpload();

inline constexpr char16_t kFileTransferName[] = u"QuilletFileTransfer";

}  // namespace vo
