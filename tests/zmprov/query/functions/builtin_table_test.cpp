/*
 * Checks the table of built-in functions through its lookup and its accessors. A name leads to an
 * index, the index to a run of overloads, and each overload to an opcode and a signature program,
 * so the tests follow these links and check their bounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zmprov/query/functions/table/builtin_table.h"

namespace zm {
namespace {

TEST(BuiltinTable, EveryNameIsFoundInAnyCaseAndOthersAreNot) {
  for (size_t i = 0; i < kBuiltinNameCount; ++i) {
    std::string name = DsBuiltinName(i);
    // Starts from a number that is no expected index, so a lookup that returns true without
    // setting it is noticed.
    size_t found = 999;
    ASSERT_TRUE(DsLookupBuiltin(name.data(), name.size(), found)) << name;
    EXPECT_EQ(found, i) << name;
    std::string upper = name;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(DsLookupBuiltin(upper.data(), upper.size(), found)) << upper;
    EXPECT_EQ(found, i);
    std::string longer = name + "x";
    EXPECT_FALSE(DsLookupBuiltin(longer.data(), longer.size(), found)) << longer;
  }
  size_t index = 0;
  for (const char* name : {"Abs", "ABS", "abs"}) {
    ASSERT_TRUE(DsLookupBuiltin(name, std::strlen(name), index));
    EXPECT_STREQ(DsBuiltinName(index), "abs");
  }
  // A counted name with a trailing blank matches; one with a blank inside never matches past it.
  EXPECT_TRUE(DsLookupBuiltin("abs ", 4, index));
  EXPECT_FALSE(DsLookupBuiltin("ab s", 4, index));
  // The empty name and "~", which sorts after all letters, try both ends of the table; "a" and
  // "st_" are too short to be accepted as prefixes.
  for (const char* name : {"", "a", "nosuch", "zzz", "aaa", "st_", "~"}) {
    EXPECT_FALSE(DsLookupBuiltin(name, std::strlen(name), index)) << name;
  }
}

TEST(BuiltinTable, DescriptorsAndProgramsHang) {
  auto index = DsBuiltinOverloadIndexTable();
  auto overloads = DsBuiltinOverloadTable();
  // The extra entry closes the last run: the overloads of name i lie between entries i and i + 1,
  // so the final entry equals the number of overloads.
  ASSERT_EQ(index.size(), kBuiltinNameCount + 1);
  EXPECT_EQ(index.back(), overloads.size());
  size_t abs_index = 0;
  ASSERT_TRUE(DsLookupBuiltin("abs", 3, abs_index));
  auto abs = DsBuiltinOverloadsOf(abs_index);
  ASSERT_EQ(abs.size(), 5u);
  EXPECT_EQ(abs[4].ResultType(), 3);  // numeric
  EXPECT_EQ(abs[4].Opcode(), 4);
  EXPECT_EQ(abs[0].Program(), 35);
  EXPECT_EQ(abs[0].CountClass(), kArgsOne);
  for (const BuiltinOverload& o : overloads) {
    EXPECT_LT(o.Opcode(), kBuiltinOpcodeCount);
    EXPECT_LT(o.Program(), kSignatureProgramCount);
  }
  // Every program ends with instruction 4, except the conditional rewrite of greater/lesser.
  for (int n = 0; n < kSignatureProgramCount; ++n) {
    auto program = DsBuiltinSignatureProgram(n);
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), n == 39 ? 43 : 4) << n;
  }
  auto count = DsBuiltinSignatureProgram(1);
  EXPECT_EQ(std::vector<uint8_t>(count.begin(), count.end()),
            (std::vector<uint8_t>{5, 6, 2, 7, 0, 4}));
}

}  // namespace
}  // namespace zm
