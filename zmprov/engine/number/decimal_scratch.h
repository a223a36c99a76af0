#pragma once

#include <array>
#include <cstdint>

#include "zmprov/engine/number/decimal.h"

namespace zm {

inline constexpr int kDecimalBase = 100;
// Room for a product of two full records, or a dividend shifted by two budgets.
inline constexpr int kDecimalScratchDigits = 4 * kDecimalMaxDigits + 4;

// A working magnitude of base-100 digits, least significant first, on the stack. Operations on
// it are integer arithmetic; the exponent and sign travel beside it.
struct DecimalScratch {
  std::array<uint8_t, kDecimalScratchDigits> digits{};
  int count = 0;
  int exponent = 0;
  bool negative = false;

  // The record's digits with `shift` zero digits put below them.
  static DecimalScratch From(const Decimal& d, int shift);
  void Trim();
};

// Magnitude operations over digit strings aligned at the same exponent.
int ScratchCompare(const DecimalScratch& a, const DecimalScratch& b);
DecimalScratch ScratchAdd(const DecimalScratch& a, const DecimalScratch& b);
// a - b for a >= b.
DecimalScratch ScratchSubtract(const DecimalScratch& a, const DecimalScratch& b);
DecimalScratch ScratchMultiply(const DecimalScratch& a, const DecimalScratch& b);
// The truncated integer quotient a / b, b not zero.
DecimalScratch ScratchDivide(const DecimalScratch& a, const DecimalScratch& b);

}  // namespace zm
