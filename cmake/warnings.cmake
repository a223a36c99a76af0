# Warnings are errors for our own code; third-party headers come in as system headers.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Werror
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  # The product compiler is g++, whose -Wconversion leaves out sign changes; clang, which builds
  # the fuzzers and the lint, is held to the same set.
  $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>)
