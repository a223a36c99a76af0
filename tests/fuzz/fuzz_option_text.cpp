// Any option text parses or fails cleanly; a parsed list written back parses to the same
// entries; an appended value, quoted as needed, reads back as exactly that one entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "zmprov/engine/options/option_list.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zm::OptionList list;
  if (list.Parse(text) == zm::OptionResult::kOk) {
    std::string written(list.ToText({}, ';'), '\0');
    list.ToText(written, ';');
    written.pop_back();
    zm::OptionList again;
    Require(again.Parse(written) == zm::OptionResult::kOk);
    Require(again.Count() == list.Count());
    for (size_t i = 0; i < list.Count(); ++i) {
      Require(again.Nodes()[i]->KeyAsWritten() == list.Nodes()[i]->KeyAsWritten());
      Require(again.Nodes()[i]->Value() == list.Nodes()[i]->Value());
    }
    for (const auto& node : list.Nodes()) {
      std::string_view before, inside;
      node->ReadBracketedValue(before, inside);
    }
  } else {
    Require(list.ErrorPosition() <= size);
  }

  // The second half of the input as a value appended under the key "k".
  const std::string_view value = text.substr(size / 2);
  if (const std::optional<char> quote = zm::QuoteForAppending("k", value)) {
    zm::OptionList appended;
    appended.Append("k", value, *quote);
    std::string written(appended.ToText({}, ';'), '\0');
    appended.ToText(written, ';');
    written.pop_back();
    zm::OptionList read;
    Require(read.Parse(written) == zm::OptionResult::kOk && read.Count() == 1);
    Require(read.Nodes()[0]->Value() == value);
  }
  return 0;
}
