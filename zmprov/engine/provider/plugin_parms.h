#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zmprov/engine/options/option_list.h"
#include "zmprov/engine/provider/hdci_interface.h"

namespace zm {

// An option list copied into the parameter chain a plug-in reads. The chain owns its texts.
class PluginParms {
 public:
  explicit PluginParms(const OptionList& options);
  PluginParms(const PluginParms&) = delete;
  PluginParms& operator=(const PluginParms&) = delete;

  const HdciParm* Head() const { return records_.empty() ? nullptr : records_.data(); }
  // Marks as read every entry of options that the plug-in took.
  void MarkUsed(OptionList& options) const;

 private:
  std::vector<std::string> texts_;
  std::vector<HdciParm> records_;
};

}  // namespace zm
