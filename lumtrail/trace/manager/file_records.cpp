#include <string>
#include <vector>

#include "lumtrail/trace/cleanup/log_cleanup.h"
#include "lumtrail/trace/config/trace_paths.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "lumtrail/trace/output/debug_print.h"
#include "lumtrail/trace/output/trace_line.h"
#include "platform/file/append_file.h"
#include "platform/file/folder.h"
#include "platform/file/path_status.h"
#include "platform/path.h"
#include "platform/text/utf.h"
#include "platform/text/wide_chars.h"
#include "platform/thread_identity.h"
#include "platform/time/clock.h"

namespace lumtrail {
namespace {

constexpr char16_t kInvalidNameChars[] = u"\"/\\:*?|><";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kMegabyteShift = 20;

std::u16string NameOf(const std::filesystem::path& path) {
  return platform::Utf8ToUtf16(path.filename().string());
}

// The folder of a log file's attachments: its path without ".txt".
std::filesystem::path AttachmentFolderOf(const std::filesystem::path& log_file) {
  std::filesystem::path folder = log_file;
  folder.replace_extension();
  return folder;
}

uint64_t SumOfFileSizes(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  platform::ListFolder(folder, &names);
  uint64_t total = 0;
  for (const std::string& name : names) {
    const platform::PathStatus status = platform::StatusOf(folder / name);
    if (status.kind == platform::PathKind::kFile) total += status.size;
  }
  return total;
}

}  // namespace

std::u16string CTraceManager::SanitizeNamePart(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (std::u16string_view(kInvalidNameChars).find(c) != std::u16string_view::npos) {
      c = u'_';
    } else if (platform::IsWideSpace(c)) {
      c = u' ';
    }
  }
  return out;
}

std::u16string CTraceManager::ModulePathPart(std::u16string_view module) {
  std::u16string part = SanitizeNamePart(module);
  // An empty name would put the module's files into the trace folder itself.
  if (part.empty() || part == u"." || part == u"..") part = u"_";
  return part;
}

std::u16string CTraceManager::MakeFilePrefix(const CTraceModule& module,
                                             const CTraceUserDevice* binding) const {
  std::u16string prefix = computer_name_ + u"_" + executable_ + u"_" + ModulePathPart(module.name);
  if (binding != nullptr && binding->own_file != 0) {
    prefix += u"_" + SanitizeNamePart(binding->user);
    prefix += u"_" + SanitizeNamePart(binding->device);
  }
  return prefix;
}

std::filesystem::path CTraceManager::MakeFilePath(const CTraceModule& module,
                                                  const CTraceUserDevice* binding) {
  const TraceFolder* folder = folder_.load(std::memory_order_acquire);
  const std::filesystem::path module_folder =
      FindEntryIgnoringCase(folder->native, ModulePathPart(module.name));
  CreateNativeFolderPath(module_folder);
  const std::u16string name =
      MakeFilePrefix(module, binding) + u"_" + FileNameStamp(StampNow()) + kLogExtension;
  return module_folder / platform::Utf16ToUtf8(name);
}

CTraceFile* CTraceManager::GetFile(CTraceModule& module, const CTraceUserDevice* binding,
                                   bool create) {
  const bool shared = binding == nullptr || binding->own_file == 0;
  const uint32_t generation = folder_generation_.load(std::memory_order_acquire);
  const auto current = [&](CTraceFile& file) {
    if (file.generation != generation) {
      file.file.Close();
      file.path = MakeFilePath(module, binding);
      file.generation = generation;
    }
    return &file;
  };
  if (shared && module.shared_file != nullptr) return current(*module.shared_file);

  std::u16string own_key;
  if (!shared) own_key = MakeFilePrefix(module, binding);
  const std::u16string& key = shared ? module.shared_prefix : own_key;
  if (const auto found = module.files.find(key); found != module.files.end()) {
    if (shared) module.shared_file = found->second.get();
    return current(*found->second);
  }
  if (!create) return nullptr;

  auto file = std::make_unique<CTraceFile>();
  file->generation = generation;
  file->module_name = module.name;
  file->path = MakeFilePath(module, binding);
  // A restart continues the newest earlier file of the same key.
  const std::u16string new_name = NameOf(file->path);
  const std::u16string start = key + u"_";
  std::u16string newest;
  const std::filesystem::path folder = file->path.parent_path();
  std::vector<std::string> entries;
  platform::ListFolder(folder, &entries);
  for (const std::string& entry : entries) {
    const std::u16string name = platform::Utf8ToUtf16(entry);
    if (name.size() != new_name.size()) continue;
    if (platform::StatusOf(folder / entry).kind != platform::PathKind::kFile) continue;
    if (!EqualsNoCase(std::u16string_view(name).substr(0, start.size()), start)) continue;
    if (!EqualsNoCase(std::u16string_view(name).substr(name.size() - kLogExtensionChars),
                      kLogExtension))
      continue;
    if (name > newest) newest = name;
  }
  if (!newest.empty()) file->path = folder / platform::Utf16ToUtf8(newest);
  CTraceFile* result = file.get();
  module.files.emplace(key, std::move(file));
  if (shared) module.shared_file = result;
  return result;
}

bool CTraceManager::OpenFile(CTraceFile& file) {
  const std::u16string path = platform::Utf8ToUtf16(file.path.string());
  if (!file.file.Open(file.path)) {
    TraceReportError(__LINE__, u"CreateFile '%s'", path.c_str());
    return false;
  }
  const int64_t end = file.file.End();
  if (end < 0) {
    TraceReportError(__LINE__, u"SetFilePointer");
    file.file.Close();
    return false;
  }
  file.size = static_cast<uint64_t>(end);
  file.attachment_total = 0;
  if (end != 0) {
    file.attachment_total = SumOfFileSizes(AttachmentFolderOf(file.path));
    return true;
  }
  if (!file.file.Append(kByteOrderMark)) {
    TraceReportError(__LINE__, u"WriteUTF8Header");
    file.file.Close();
    return false;
  }
  file.size += kByteOrderMark.size();
  return true;
}

bool CTraceManager::WriteFileLine(CTraceModule& module, CTraceFile& file,
                                  const CTraceSettings& settings, std::string_view line,
                                  const CTraceUserDevice* binding, std::u16string_view attachment) {
  const bool written = file.file.Append(line);
  if (written) {
    file.size += line.size();
  } else {
    TraceReportError(__LINE__, u"WriteFile");
  }
  if (!attachment.empty()) {
    const platform::PathStatus status = platform::StatusOf(platform::NativePath(attachment));
    if (status.kind == platform::PathKind::kFile) file.attachment_total += status.size;
  }
  if (((file.size + file.attachment_total) >> kMegabyteShift) >= settings.size) {
    RotateFile(module, file, binding);
  }
  return written;
}

void CTraceManager::RotateFile(CTraceModule& module, CTraceFile& file,
                               const CTraceUserDevice* binding) {
  const std::filesystem::path path = MakeFilePath(module, binding);
  platform::TouchFile(path);
  file.file.Close();
  file.path = path;
  RequestCleanup();
}

bool CTraceManager::GetAttachmentDir(std::u16string_view module, std::filesystem::path* folder) {
  WaitConfigurationReady();
  CTraceModule& record = GetModule(module);
  const CTraceUserDevice* binding = GetUserDevice(module);
  std::lock_guard<std::mutex> lock(record.lock);
  CTraceFile* file = GetFile(record, binding, true);
  *folder = AttachmentFolderOf(file->path);
  if (FolderExists(*folder)) return true;
  return platform::CreatePrivateFolder(*folder) == platform::SystemError::kSuccess;
}

}  // namespace lumtrail
