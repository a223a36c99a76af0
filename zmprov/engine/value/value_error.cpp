/*
 * Fills a fixed list of text parameters and records it with the status in the error state.
 */
#include "zmprov/engine/value/value_error.h"

#include <array>
#include <string>

namespace zm {
namespace {

constexpr size_t kMaxParams = 4;

}  // namespace

void RaiseValueStatus(SqlCode code, std::initializer_list<std::string_view> params) {
  std::array<ErrorParam, kMaxParams> list = {ErrorParam(""), ErrorParam(""), ErrorParam(""),
                                             ErrorParam("")};
  // One 'S' for each parameter kept, so the kinds agree with the count passed below; texts after
  // the fourth are dropped.
  const std::string kinds(std::min(params.size(), kMaxParams), 'S');
  size_t i = 0;
  for (std::string_view p : params) {
    if (i == kMaxParams) break;
    list[i++] = ErrorParam(p);
  }
  SetErrorWithParamsV(code, kinds, list.data(), i);
}

}  // namespace zm
