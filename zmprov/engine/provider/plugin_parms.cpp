#include "zmprov/engine/provider/plugin_parms.h"

namespace zm {

PluginParms::PluginParms(const OptionList& options) {
  texts_.reserve(options.Count() * 2);
  records_.reserve(options.Count());
  for (const auto& node : options.Nodes()) {
    texts_.emplace_back(node->Key());
    const char* key = texts_.back().c_str();
    texts_.push_back(node->Value());
    records_.push_back(HdciParm{key, texts_.back().c_str(), 0, nullptr});
  }
  for (size_t i = 0; i + 1 < records_.size(); ++i) records_[i].next = &records_[i + 1];
}

void PluginParms::MarkUsed(OptionList& options) const {
  for (const HdciParm& parm : records_) {
    if (parm.used != 0) options.ClearFlags(parm.key, OptionNode::kUnread);
  }
}

}  // namespace zm
