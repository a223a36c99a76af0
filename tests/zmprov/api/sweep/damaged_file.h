#pragma once

#include <cstdint>
#include <span>

namespace zm_test {

// Opens a damaged database file through the exports, on an in-memory file system: validates
// its pages by name, and once it opens, reads every table whole and validates it in full. Any
// outcome is fine but a crash, a hang, a leak or undefined behaviour. The input is one byte
// whose lowest bit says whether the key "fuzz" is given, then the file. Needs the engine
// started; replaces the engine's file system for the call.
void OpenDamagedDatabase(std::span<const uint8_t> input);

}  // namespace zm_test
