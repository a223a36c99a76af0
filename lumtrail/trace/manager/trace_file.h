#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lumtrail/trace/config/trace_settings.h"
#include "platform/file/append_file.h"

namespace lumtrail {

// One log file of a module: the file of one file key (the module's shared file, or the own
// file of a user and device). Touched only under its module's lock.
struct CTraceFile {
  std::u16string module_name;
  std::filesystem::path path;
  uint32_t generation = 0;  // folder generation at which the path was built
  platform::AppendFile file;
  uint64_t size = 0;              // bytes in the file after the last write
  uint64_t attachment_total = 0;  // bytes of the attachments counted for it
  // The epoch at first, so that the first line is always flushed.
  std::chrono::system_clock::time_point last_write{};
};

// Everything of one module name (any case) that lives as long as the process: its lock and
// its file records.
struct CTraceModule {
  explicit CTraceModule(std::u16string module_name) : name(std::move(module_name)) {}

  const std::u16string name;
  std::u16string shared_prefix;  // the file key of unbound threads, set once at creation
  std::mutex lock;
  std::map<std::u16string, std::unique_ptr<CTraceFile>, NoCaseLess> files;
  // The entry of `shared_prefix` in `files` once made, so that unbound threads skip the lookup.
  CTraceFile* shared_file = nullptr;
};

using ModuleMap = std::map<std::u16string, CTraceModule*, NoCaseLess>;

}  // namespace lumtrail
