#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sql_code.h"

namespace zm {

// Records a status whose parameters are all texts (each a counted text, cut to what the record
// holds). The first error of an operation wins.
void RaiseValueStatus(SqlCode code, std::initializer_list<std::string_view> params = {});

}  // namespace zm
