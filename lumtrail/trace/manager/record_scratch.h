#pragma once

#include <string>
#include <vector>

#include "lumtrail/trace/config/trace_settings.h"
#include "lumtrail/trace/manager/lookup_cache.h"
#include "lumtrail/trace/manager/trace_file.h"

namespace lumtrail {

// What a thread keeps from one record to the next: its last lookups and the buffers a record is
// formatted and composed in. The record path reaches it once and hands it down, since in a
// shared library every reach of a thread-local object is a call.
struct RecordScratch {
  ThreadLookupCache<const CTraceSettings> settings;
  ThreadLookupCache<CTraceModule> modules;
  std::vector<char16_t> message;  // the formatted message, sized by its first user
  std::string file_line;
  std::u16string clean;  // the message with its line breaks replaced
};

// The calling thread's scratch.
RecordScratch& ThreadRecordScratch();

}  // namespace lumtrail
