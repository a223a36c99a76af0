# The README's C examples as programs of their own, so that what a newcomer copies really
# compiles. A block that starts with ```c is the body of main(); the four public headers are
# included. Usable at configure time and from a script (cmake -P).
#
#   qv_write_readme_examples(README OUT_DIR SOURCES_VAR)
#
# writes OUT_DIR/readme_example_N.c for the Nth block (from 1) and sets SOURCES_VAR to the list.
function(qv_write_readme_examples readme out_dir sources_var)
  file(READ ${readme} text)
  # A list in CMake is split at semicolons, and C is full of them.
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REGEX MATCHALL "```c\n[^`]*```" blocks "${text}")
  set(number 0)
  set(sources "")
  foreach(block IN LISTS blocks)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "^```c\n" "" body "${block}")
    string(REGEX REPLACE "```$" "" body "${body}")
    string(REPLACE "@SEMICOLON@" ";" body "${body}")
    # Indented as a function body, so that the compiler's indentation checks read it as written.
    string(REPLACE "\n" "\n  " body "  ${body}")
    set(source ${out_dir}/readme_example_${number}.c)
    file(WRITE ${source}.in
         "#include <stddef.h>\n#include <stdint.h>\n#include <uchar.h>\n"
         "#include \"quorvane/lumtrail.h\"\n#include \"quorvane/vexa.h\"\n"
         "#include \"quorvane/wayline.h\"\n#include \"quorvane/zmprov.h\"\n\n"
         "int main(void) {\n${body}return 0;\n}\n")
    # Rewritten only when it changed, so that a configure does not rebuild the examples.
    configure_file(${source}.in ${source} COPYONLY)
    list(APPEND sources ${source})
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
