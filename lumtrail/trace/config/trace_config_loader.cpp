/*
 * Turns the rows of CFG_TRACE into one settings object per module plus the text of the trace
 * folder. Load repairs the table, copies its rows into memory and hands them to LoadRows, which
 * also serves callers that bring their own rows. ReadGroups then splits the sorted rows by module,
 * and BuildSettingsMap builds Default before the others, since each of them starts as a copy of
 * it. Results go into the caller's map and folder_, which ResolveTraceFolder later turns into a
 * full path.
 */
#include "lumtrail/trace/config/trace_config_loader.h"

#include <algorithm>
#include <memory>

#include "lumtrail/db/dblayer.h"
#include "lumtrail/trace/config/trace_paths.h"
#include "lumtrail/trace/output/debug_print.h"

namespace lumtrail {
namespace {

namespace T = dblayer::schema::CFG_TRACE;

// In FixConfig this text is both the module name and the property name of the folder's row.
constexpr char16_t kDirModule[] = u"Dir";

struct LevelName {
  const char16_t* name;
  int32_t level;
};
constexpr LevelName kLevelNames[] = {
    {u"Disable", kLevelDisable}, {u"Error", kLevelError}, {u"Warn", kLevelWarn},
    {u"Info", kLevelInfo},       {u"Debug", kLevelDebug},
};

struct BuiltInModule {
  const char16_t* name;
  const char16_t* description;
};
// EnsureTraceModule adds these only when absent, so editing a description here does not change a
// table that already has the module.
constexpr BuiltInModule kBuiltInModules[] = {
    {u"ZarnBridge",
     u"This module handles communications from the messaging server to the synchronization "
     u"server. Enable tracing for detailed messaging exchange."},
    {u"JmsBridge",
     u"This module handles communications from the synchronization server to the messaging "
     u"server. Enable tracing for detailed messaging exchange."},
    {u"WorkflowClient",
     u"This module handles the conversion of workflow message into, and back from, JSON "
     u"messages to the Zarn server. Enable Debug tracing for information about what the "
     u"contents of those messages are."},
};
constexpr char16_t kBuiltInLevel[] = u"Info";

// A null column becomes an empty string, and BuildModuleSettings skips rows with an empty property
// or value, so a null leaves the inherited setting in place.
std::u16string ReadText(const dblayer::DBRow& row, const char16_t* column) {
  const dblayer::SQLValue& value = row.GetValue(column);
  if (value.IsNull()) return std::u16string();
  return value.GetTrimmedString();
}

void Insert(dblayer::DBConnection& connection, const std::u16string& module,
            const char16_t* property, const std::u16string& value) {
  dblayer::InsertBuilder insert(connection, T::TABLE);
  insert.AddColumnValue(T::TRACE_MODULE_NAME, dblayer::SQLValue(module));
  insert.AddColumnValue(T::TRACE_PROP_NAME, dblayer::SQLValue(property));
  insert.AddColumnValue(T::VALUE, dblayer::SQLValue(value));
  connection.ExecuteCommand(insert.GetSQL());
}

}  // namespace

// The count covers rows of any property. A module that has just a "Size" row therefore counts as
// present and gets neither "Level" nor "Desc".
void EnsureTraceModule(dblayer::DBConnection& connection, const std::u16string& module,
                       const std::u16string& description, const std::u16string& level) {
  dblayer::SelectBuilder select(connection);
  select.AddColumn(u"COUNT(1)");
  select.AddTable(T::TABLE);
  select.AddWhereCondition(T::TRACE_MODULE_NAME, u"=",
                           connection.FormatValue(dblayer::SQLValue(module)));
  const dblayer::SQLValue count = connection.ExecuteScalar(select.GetSQL());
  if (!count.IsNull() && count.GetInt() != 0) return;
  Insert(connection, module, u"Level", level);
  Insert(connection, module, u"Desc", description);
}

// Every call overwrites the stored folder with default_folder. The update adds no row: without a
// "Dir" row it changes nothing, and the loader keeps the default folder it was given.
void FixConfig(dblayer::DBConnection& connection, const std::u16string& default_folder) {
  for (const BuiltInModule& module : kBuiltInModules) {
    EnsureTraceModule(connection, module.name, module.description, kBuiltInLevel);
  }
  dblayer::UpdateBuilder update(connection, T::TABLE);
  update.AddColumnValue(T::VALUE, dblayer::SQLValue(default_folder));
  update.AddWhereCondition(T::TRACE_MODULE_NAME, u"=",
                           connection.FormatValue(dblayer::SQLValue(kDirModule)));
  update.AddWhereCondition(T::TRACE_PROP_NAME, u"=",
                           connection.FormatValue(dblayer::SQLValue(kDirModule)));
  connection.ExecuteCommand(update.GetSQL());
}

// Only the names in kLevelNames are understood; a number such as "4" matches none of them and
// gives the fallback.
int32_t CTraceConfigLoader::ParseLevel(const std::u16string& text, int32_t fallback) {
  for (const LevelName& entry : kLevelNames) {
    if (EqualsNoCase(text, entry.name)) return entry.level;
  }
  return fallback;
}

bool CTraceConfigLoader::ParseFlag(const std::u16string& text) {
  return text == u"Y" || text == u"y";
}

// "12MB" gives 12, and "5000000000" gives 4294967295. As value is at most UINT32_MAX before each
// step, multiplying by ten and adding a digit cannot overflow uint64_t.
uint32_t CTraceConfigLoader::ParseNumber(const std::u16string& text) {
  constexpr uint64_t kDecimalBase = 10;
  constexpr uint64_t kLimit = UINT32_MAX;
  uint64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // Too many digits stay at the largest value rather than wrap to a small one.
    value = std::min(kLimit, value * kDecimalBase + static_cast<uint64_t>(c - u'0'));
  }
  return static_cast<uint32_t>(value);
}

// The result tells only whether the rows were read. A failed repair is reported but does not make
// it false, and LoadRows runs in either case so that the map gets its Default entry.
bool CTraceConfigLoader::Load(const std::u16string& default_folder) {
  folder_ = default_folder;
  std::vector<Row> rows;
  bool read = false;
  try {
    std::unique_ptr<dblayer::DBConnection> connection = dblayer::OpenDBConnection();
    // The repair has its own handlers so that a failure in it, for instance a refused insert, does
    // not stop the rows from being read below.
    try {
      FixConfig(*connection, default_folder);
    } catch (const dblayer::DBException& error) {
      TraceReportError(__LINE__, u"FixConfig: Encountered a database error\n");
      TraceReportError(__LINE__, u"FixConfig: %s\n", error.GetMessage().c_str());
    } catch (...) {
      TraceReportError(__LINE__, u"FixConfig: Encountered an unknown error\n");
      TraceReportError(__LINE__, u"FixConfig: All module using default trace configuration\n");
    }
    dblayer::SelectBuilder select(*connection);
    select.AddColumn(u"*");
    select.AddTable(T::TABLE);
    // The order is needed by ReadGroups, which joins only neighbouring rows into one module.
    select.AddOrderBy(T::TRACE_MODULE_NAME);
    for (const dblayer::DBRow& row : connection->ExecuteQueryGetAllRows(select.GetSQL())) {
      rows.push_back(Row{ReadText(row, T::TRACE_MODULE_NAME), ReadText(row, T::TRACE_PROP_NAME),
                         ReadText(row, T::VALUE)});
    }
    read = true;
  } catch (const dblayer::DBException& error) {
    TraceReportError(__LINE__, u"LumtrailConfig: Encountered a database error\n");
    TraceReportError(__LINE__, u"LumtrailConfig: %s\n", error.GetMessage().c_str());
    TraceReportError(__LINE__, u"LumtrailConfig: All module using default trace configuration\n");
  } catch (...) {
    TraceReportError(__LINE__, u"LumtrailConfig: Encountered an unknown error\n");
    TraceReportError(__LINE__, u"LumtrailConfig: All module using default trace configuration\n");
  }
  // Rows read before a failure still count; a failed read leaves none.
  LoadRows(rows, default_folder);
  return read;
}

// Empty input is not an error: BuildSettingsMap still runs and installs a Default entry with the
// built-in values.
void CTraceConfigLoader::LoadRows(const std::vector<Row>& rows,
                                  const std::u16string& default_folder) {
  folder_ = default_folder;
  if (rows.empty()) {
    TraceReportError(__LINE__, u"No trace configuration set, CFG_TRACE is empty.");
  } else {
    ReadGroups(rows);
  }
  BuildSettingsMap();
}

// Takes runs of neighbouring rows whose module names match ignoring case. With modules A, a, B the
// first run covers indexes 0 to 1 (end is 2) and the second starts at 2. The spelling in a run's
// first row becomes its name. Unsorted rows would split a module, and a later run with the same
// spelling would replace the earlier one in groups_.
void CTraceConfigLoader::ReadGroups(const std::vector<Row>& rows) {
  size_t first = 0;
  while (first < rows.size()) {
    size_t end = first + 1;
    while (end < rows.size() && EqualsNoCase(rows[end].module, rows[first].module)) ++end;
    Group group(rows.begin() + static_cast<std::ptrdiff_t>(first),
                rows.begin() + static_cast<std::ptrdiff_t>(end));
    if (EqualsNoCase(group.front().module, kDirModule)) {
      // The folder comes from the first row of the run, whatever its property is called. An empty
      // value replaces the default set by LoadRows, and ResolveTraceFolder then falls back to the
      // folder passed to it.
      folder_ = group.front().value;
    } else {
      groups_[group.front().module] = std::move(group);
    }
    first = end;
  }
}

// Default has to be in settings_ before any other module is built, because BuildModuleSettings
// fetches it with at(), which throws when the key is absent.
void CTraceConfigLoader::BuildSettingsMap() {
  const auto found = groups_.find(kDefaultModule);
  if (found == groups_.end()) {
    TraceReportError(__LINE__, u"Table CFG_TRACE does not contain '%s' module", kDefaultModule);
    auto settings = std::make_shared<CTraceSettings>();
    settings->module_name = kDefaultModule;
    settings_[kDefaultModule] = std::move(settings);
  } else {
    BuildModuleSettings(found->second, true);
    // Removed so that the loop below does not build it a second time as an ordinary module.
    groups_.erase(found);
  }
  for (const auto& [name, group] : groups_) BuildModuleSettings(group, false);
}

// Rows override single fields of a copy, and the rest is inherited. If Default has Level Warn and
// Size 10, a module with the one row Level=Debug ends with Debug and 10. Properties not named
// here, such as the "Desc" row written by EnsureTraceModule, are ignored.
void CTraceConfigLoader::BuildModuleSettings(const Group& group, bool is_default) {
  auto settings = std::make_shared<CTraceSettings>();
  if (!is_default) *settings = *settings_.at(kDefaultModule);
  // Must follow the copy above, which brings the name of the Default module with it.
  settings->module_name = group.front().module;
  // An unknown level name falls back to the Default module's; Default keeps Error.
  const int32_t fallback_level = settings->level;
  for (const Row& row : group) {
    if (row.property.empty() || row.value.empty()) continue;
    const std::u16string& value = row.value;
    const std::u16string& name = row.property;
    if (EqualsNoCase(name, u"Level")) {
      settings->level = ParseLevel(value, fallback_level);
    } else if (EqualsNoCase(name, u"Size")) {
      // Numbers have no fallback as levels do: text without a leading digit sets 0 instead of
      // keeping the inherited value.
      settings->size = ParseNumber(value);
    } else if (EqualsNoCase(name, u"Count")) {
      settings->count = ParseNumber(value);
    } else if (EqualsNoCase(name, u"UserName")) {
      settings->user_name = value;
    } else if (EqualsNoCase(name, u"DeviceId")) {
      settings->device_id = value;
    } else if (EqualsNoCase(name, u"CodeLocation")) {
      settings->code_location = ParseFlag(value);
    } else if (EqualsNoCase(name, u"ThreadId")) {
      settings->thread_id = ParseFlag(value);
    } else if (EqualsNoCase(name, u"Flush")) {
      settings->flush = ParseNumber(value);
    } else if (EqualsNoCase(name, u"OutputDebugString")) {
      settings->output_debug_string = ParseFlag(value);
    } else if (EqualsNoCase(name, u"OutputStdErr")) {
      settings->output_stderr = ParseFlag(value);
    } else if (EqualsNoCase(name, u"OutputToFile")) {
      settings->output_to_file = ParseFlag(value);
    }
  }
  // The map ignores case in its keys, so a module already stored under another spelling has its
  // settings replaced.
  settings_[settings->module_name] = std::move(settings);
}

std::u16string CTraceConfigLoader::ResolveTraceFolder(const std::u16string& program_location,
                                                      const std::u16string& default_folder) const {
  // Only a single leading backslash means relative to the program. With the program in "C:\App",
  // "\Trace" becomes "C:\App\Trace", while "\\server\share", "C:\Logs" and "Trace" are used as
  // they stand.
  const bool relative = folder_.empty() || (folder_[0] == u'\\' && folder_.rfind(u"\\\\", 0) != 0);
  std::u16string result;
  if (folder_.empty()) {
    result = default_folder;
  } else if (relative) {
    result = program_location + folder_;
  } else {
    result = folder_;
  }
  // The outcome is not checked, so the returned folder may not exist.
  CreateFolderPath(result);
  return result;
}

}  // namespace lumtrail
