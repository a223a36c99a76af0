#include "vexa/core/folders/folder_plan.h"

#include <string_view>

#include "vexa/core/folders/data_folders.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr std::u16string_view kAppDataToken = u"%APPDATA%";
constexpr std::u16string_view kDataFolderName = u"/CWData";
constexpr std::u16string_view kTempFolderName = u"temp/";
constexpr std::u16string_view kQueueFolderName = u"/VexaQ/";

std::u16string Slashes(std::u16string text) {
  for (char16_t& c : text) {
    if (c == u'\\') c = u'/';
  }
  return text;
}

std::u16string Join(const std::u16string& base, std::u16string_view tail) {
  if (!base.empty() && base.back() == u'/') return base + std::u16string(tail);
  return base + u"/" + std::u16string(tail);
}

std::u16string DataBase(const FolderInputs& in) {
  if (!in.override_text.empty()) {
    const std::u16string text =
        Slashes(ReplaceAllText(in.override_text, kAppDataToken, Slashes(in.app_data_folder)));
    return Join(text, in.computer_name);
  }
  std::u16string folder_name(kDataFolderName);
  if (!in.prefix.empty()) folder_name += u"_" + in.prefix;
  if (!in.base_path.empty()) {
    std::u16string base = Slashes(in.base_path);
    if (base.back() == u'/') base.pop_back();
    return base + folder_name;
  }
  std::u16string program = Slashes(in.program_folder);
  if (!program.empty() && program.back() == u'/') program.pop_back();
  return program + folder_name;
}

}  // namespace

FolderPlan PlanDataFolders(const FolderInputs& inputs) {
  const std::u16string base_name = ExecutableBaseName(inputs.executable_name);
  const std::u16string base = DataBase(inputs);
  FolderPlan plan;
  plan.temp = Join(base, std::u16string(kTempFolderName) + base_name);
  plan.data = Join(base, base_name);
  plan.queue = plan.data + std::u16string(kQueueFolderName) + base_name;
  return plan;
}

}  // namespace vo
