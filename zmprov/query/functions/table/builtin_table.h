#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zm {

// The built-in functions: 130 lower-case names in byte order, the overload descriptors of each
// name and the signature programs that binding runs over them.
inline constexpr size_t kBuiltinNameCount = 130;
inline constexpr int kBuiltinOpcodeCount = 150;
inline constexpr int kSignatureProgramCount = 47;

// One overload descriptor, 32 bits:
//   0-4 result type code (0 decided by binding)   5-9 first argument type (0 any)
//   10-14 second argument type                      15-21 signature program
//   22-29 function opcode                           30-31 argument-count class
struct BuiltinOverload {
  uint32_t bits;
  uint8_t ResultType() const { return static_cast<uint8_t>(bits & 31); }
  uint8_t FirstArgType() const { return static_cast<uint8_t>((bits >> 5) & 31); }
  uint8_t SecondArgType() const { return static_cast<uint8_t>((bits >> 10) & 31); }
  uint8_t Program() const { return static_cast<uint8_t>((bits >> 15) & 127); }
  uint8_t Opcode() const { return static_cast<uint8_t>((bits >> 22) & 255); }
  uint8_t CountClass() const { return static_cast<uint8_t>(bits >> 30); }
};

// Argument-count classes.
inline constexpr uint8_t kArgsNone = 0;
inline constexpr uint8_t kArgsOne = 1;
inline constexpr uint8_t kArgsTwo = 2;
inline constexpr uint8_t kArgsMany = 3;

// The name at an index (NUL-terminated, lower case).
const char* DsBuiltinName(size_t index);
// Entry i is the first overload of name i; entry i + 1 ends its run.
std::span<const uint8_t> DsBuiltinOverloadIndexTable();
std::span<const BuiltinOverload> DsBuiltinOverloadTable();
// The start offsets of the programs followed by the program bytes.
std::span<const uint8_t> DsBuiltinSignatureTable();
// Program n, up to and including its last instruction.
std::span<const uint8_t> DsBuiltinSignatureProgram(int n);
// The overloads of a name.
std::span<const BuiltinOverload> DsBuiltinOverloadsOf(size_t index);

// Compares a table entry with a counted name: 'A'-'Z' fold to lower case, a blank stands in past
// either end, and the comparison stops at a blank compared equal. Entry minus name.
int DsCompareBuiltinName(const char* entry, const char* name, size_t length);
// The fixed eight-probe search; false for an unknown name.
bool DsLookupBuiltin(const char* name, size_t length, size_t& index);

}  // namespace zm
