#pragma once

#include <map>
#include <string>
#include <vector>

#include "lumtrail/trace/config/trace_settings.h"

namespace com_Telmora_Corrowin_dblayer {
class DBConnection;
}

namespace lumtrail {

// One load of the trace configuration from CFG_TRACE: the settings of every module and the
// folder text. Failures are reported on the debugger output and leave the built-in defaults in
// force, so a load always yields a settings map holding "Default".
class CTraceConfigLoader {
 public:
  struct Row {
    std::u16string module;
    std::u16string property;
    std::u16string value;
  };
  using Group = std::vector<Row>;

  explicit CTraceConfigLoader(SettingsMap& settings) : settings_(settings) {}

  // Opens a new connection, repairs the table (FixConfig), reads it and builds the map. False
  // when the table could not be read; the map then holds the defaults.
  bool Load(const std::u16string& default_folder);
  // The same over given rows (sorted by module), without the database.
  void LoadRows(const std::vector<Row>& rows, const std::u16string& default_folder);

  const std::u16string& FolderText() const { return folder_; }
  // The folder text placed under the program location when relative; created on the way.
  std::u16string ResolveTraceFolder(const std::u16string& program_location,
                                    const std::u16string& default_folder) const;

  // The level named by the text (any case), or `fallback`.
  static int32_t ParseLevel(const std::u16string& text, int32_t fallback);
  // Only "Y" in either case is true.
  static bool ParseFlag(const std::u16string& text);
  // The leading decimal digits; none give 0.
  static uint32_t ParseNumber(const std::u16string& text);

 private:
  void ReadGroups(const std::vector<Row>& rows);
  void BuildSettingsMap();
  void BuildModuleSettings(const Group& group, bool is_default);

  SettingsMap& settings_;
  std::u16string folder_;
  std::map<std::u16string, Group> groups_;
};

// Guarantees the built-in modules and writes the default folder into the "Dir" row.
void FixConfig(com_Telmora_Corrowin_dblayer::DBConnection& connection,
               const std::u16string& default_folder);

// Adds the module with its level and description when CFG_TRACE has no row of it at all.
void EnsureTraceModule(com_Telmora_Corrowin_dblayer::DBConnection& connection,
                       const std::u16string& module, const std::u16string& description,
                       const std::u16string& level);

}  // namespace lumtrail
