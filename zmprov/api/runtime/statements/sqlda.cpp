#include "zmprov/api/runtime/statements/sqlda.h"

#include <algorithm>
#include <cstring>

namespace zm::runtime {

void SqlVariable::SetName(std::string_view text) {
  name_length = static_cast<uint16_t>(std::min(text.size(), kVariableNameBytes));
  std::memcpy(name.data(), text.data(), name_length);
}

SQLDA::SQLDA(size_t allocated)
    : total_size_(static_cast<uint32_t>(kHeaderSize + kVariableSize * allocated)),
      described_(static_cast<uint16_t>(allocated)),
      variables_(allocated) {
  std::copy(kEyecatcher.begin(), kEyecatcher.end(), eyecatcher_.begin());
}

bool SQLDA::Valid() const {
  return std::string_view(eyecatcher_.data(), eyecatcher_.size()) == kEyecatcher;
}

size_t SQLDA::InUse() const { return std::min<size_t>(described_, variables_.size()); }

}  // namespace zm::runtime
