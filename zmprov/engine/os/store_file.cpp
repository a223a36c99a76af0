#include "zmprov/engine/os/store_file.h"

#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

// Passes of the recovery loop before a failing step gives up; each pass counts.
constexpr uint32_t kMaxRecoveryPasses = 20;
constexpr std::chrono::milliseconds kRetryDelay{250};

platform::FileSystem* file_system_override = nullptr;

// Files on a connected handheld device are served by a remote-access library that this
// platform does not have.
constexpr std::string_view kDevicePrefix = "wce:";
constexpr const char* kDeviceLibrary = "rapi.dll";

bool RefuseDevicePath(const std::string& path) {
  if (path.compare(0, kDevicePrefix.size(), kDevicePrefix) != 0) return false;
  SetErrorStr(SqlCode::kLibraryNotLoaded, kDeviceLibrary);
  return true;
}

void SleepBeforeRetry() { std::this_thread::sleep_for(kRetryDelay); }
RetryWait retry_wait = SleepBeforeRetry;

// The text that stands for a system error in a status.
std::string SystemMessage(const platform::FileResult& result) {
  const char* text = nullptr;
  switch (result.error) {
    case platform::SystemError::kFileNotFound:
      text = "The system cannot find the file specified.";
      break;
    case platform::SystemError::kPathNotFound:
      text = "The system cannot find the path specified.";
      break;
    case platform::SystemError::kAccessDenied:
      text = "Access is denied.";
      break;
    case platform::SystemError::kFileExists:
      text = "The file exists.";
      break;
    case platform::SystemError::kDiskFull:
    case platform::SystemError::kHandleDiskFull:
      text = "There is not enough space on the disk.";
      break;
    case platform::SystemError::kSharingViolation:
      text = "The process cannot access the file because it is being used by another process.";
      break;
    case platform::SystemError::kSuccess:
      text = "?";
      break;
    default:
      return "System error " + std::to_string(static_cast<uint32_t>(result.error)) + ".";
  }
  return text;
}

}  // namespace

platform::FileSystem& EngineFileSystem() {
  return file_system_override != nullptr ? *file_system_override : platform::LocalFileSystem();
}

void SetEngineFileSystem(platform::FileSystem* file_system) { file_system_override = file_system; }

void SetStoreFileRetryWait(RetryWait wait) {
  retry_wait = wait != nullptr ? wait : SleepBeforeRetry;
}

StoreFile::StoreFile(std::string path, std::unique_ptr<platform::BlockFile> file)
    : path_(std::move(path)), file_(std::move(file)), volume_(file_->VolumeId()) {}

std::unique_ptr<StoreFile> StoreFile::Create(const std::string& path, bool overwrite) {
  if (RefuseDevicePath(path)) return nullptr;
  std::unique_ptr<platform::BlockFile> file;
  const auto mode = overwrite ? platform::OpenMode::kCreateAlways : platform::OpenMode::kCreateNew;
  const platform::FileResult result = EngineFileSystem().Open(path, mode, file);
  if (!result.ok()) {
    const std::string message = SystemMessage(result);
    SetErrorStr(SqlCode::kCannotCreateFile, message.c_str());
    return nullptr;
  }
  return std::unique_ptr<StoreFile>(new StoreFile(path, std::move(file)));
}

std::unique_ptr<StoreFile> StoreFile::Open(const std::string& path, bool* missing) {
  if (missing != nullptr) *missing = false;
  if (RefuseDevicePath(path)) return nullptr;
  std::unique_ptr<platform::BlockFile> file;
  const platform::FileResult result =
      EngineFileSystem().Open(path, platform::OpenMode::kOpenExisting, file);
  if (missing != nullptr) *missing = result.error == platform::SystemError::kFileNotFound;
  if (result.ok()) return std::unique_ptr<StoreFile>(new StoreFile(path, std::move(file)));
  if (result.error == platform::SystemError::kFileNotFound) return nullptr;
  if (result.error == platform::SystemError::kSharingViolation) {
    SetError(SqlCode::kSharingViolation);
  } else {
    const std::string message = SystemMessage(result);
    SetErrorStr(SqlCode::kFileOpenFailed, message.c_str());
  }
  return nullptr;
}

platform::FileResult StoreFile::Delete(const std::string& path) {
  return EngineFileSystem().Delete(path);
}

bool StoreFile::Reopen() {
  file_.reset();
  std::unique_ptr<platform::BlockFile> file;
  if (!EngineFileSystem().Open(path_, platform::OpenMode::kOpenExisting, file).ok()) {
    return false;
  }
  file_ = std::move(file);
  return true;
}

bool StoreFile::Recover(const platform::FileResult& failure, uint32_t& passes) {
  if (!failure.transient || passes >= kMaxRecoveryPasses) return false;
  bool reopened = false;
  while (!reopened && passes < kMaxRecoveryPasses) {
    retry_wait();
    ++passes;
    reopened = Reopen();
  }
  // The callback may ask again and again, while the user puts the medium back.
  for (;;) {
    if (reopened && file_->VolumeId() == volume_) return true;
    const SqlCode code = reopened ? SqlCode::kDeviceFileChanged : SqlCode::kDeviceFileNotReopened;
    IgnoreNextError();
    if (SetErrorStr(code, path_.c_str()) != kCallbackRetry) {
      MarkDatabaseFailed();
      return false;
    }
    DiscardPendingError();
    retry_wait();
    reopened = Reopen();
  }
}

template <typename Step>
bool StoreFile::Run(Step step, int32_t reason) {
  uint32_t passes = 0;
  for (;;) {
    platform::FileResult result = file_ != nullptr
                                      ? step(*file_)
                                      : platform::FileResult{platform::SystemError::kInvalidHandle};
    if (result.ok()) return true;
    if (!Recover(result, passes)) break;
  }
  SetDatabaseFailing();
  if (!ErrorPending()) RaiseStorageFailure(reason);
  return false;
}

bool StoreFile::ReadAt(uint64_t offset, std::span<std::byte> out, int32_t reason) {
  return Run([&](platform::BlockFile& f) { return f.ReadAt(offset, out); }, reason);
}

bool StoreFile::WriteAt(uint64_t offset, std::span<const std::byte> data, int32_t reason) {
  return Run([&](platform::BlockFile& f) { return f.WriteAt(offset, data); }, reason);
}

bool StoreFile::Flush(int32_t reason) {
  return Run([&](platform::BlockFile& f) { return f.Flush(); }, reason);
}

bool StoreFile::GetSize(uint64_t& size, int32_t reason) {
  return Run([&](platform::BlockFile& f) { return f.Size(size); }, reason);
}

bool StoreFile::SetSize(uint64_t size, int32_t reason) {
  return Run([&](platform::BlockFile& f) { return f.SetSize(size); }, reason);
}

}  // namespace zm
