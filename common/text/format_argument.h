#pragma once

#include <type_traits>

// What the printf-style Format members pass on for one argument. Numbers, enums and pointers
// pass as they are (an array as a pointer to its first element); CWideString and
// CNarrowString pass their text (overloads next to each class). Anything else fails to
// compile, since an object given to a C variadic function would be read as garbage.
template <typename T>
auto FormatArgument(const T& value) {
  using Passed = std::decay_t<const T&>;
  static_assert(std::is_arithmetic_v<Passed> || std::is_enum_v<Passed> ||
                    std::is_pointer_v<Passed> || std::is_null_pointer_v<Passed>,
                "pass a text as a pointer, a CWideString or a CNarrowString");
  return static_cast<Passed>(value);
}
