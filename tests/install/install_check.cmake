# Run by ctest: cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DC_COMPILER=...
# [-DSANITIZE=...] -P install_check.cmake. Everything it makes stays in WORK_DIR.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=${SANITIZE})
endif()

# Through pkg-config.
file(GLOB pc_folder LIST_DIRECTORIES true ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
if(NOT pc_folder)
  message(FATAL_ERROR "no pkgconfig folder under ${prefix}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_folder}
                        pkg-config --cflags --libs wayline vexa zmprov lumtrail
                RESULT_VARIABLE result OUTPUT_VARIABLE pc_flags ERROR_VARIABLE pc_error
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config failed: ${pc_error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_folder}
                        pkg-config --variable=libdir lumtrail
                OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("build with pkg-config" ${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${sanitize_flags}
    ${SOURCE_DIR}/four_libraries.c ${pc_flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/pkg_config_program)

# The README's examples, as a newcomer copies them, against the installed copy.
include(${SOURCE_DIR}/../../cmake/readme_examples.cmake)
qv_write_readme_examples(${SOURCE_DIR}/../../README.md ${WORK_DIR} readme_sources)
if(NOT readme_sources)
  message(FATAL_ERROR "no C example in the README")
endif()
foreach(source IN LISTS readme_sources)
  get_filename_component(name ${source} NAME_WE)
  run("build the README's ${name}" ${C_COMPILER} -std=c11 -Wall -Wextra -Werror
      ${sanitize_flags} ${source} ${pc_flags} -o ${WORK_DIR}/${name})
endforeach()

# Through the CMake package.
run("configure with the CMake package" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer
    -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    "-DCMAKE_C_FLAGS=${sanitize_flags}")
run("build with the CMake package" ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)

foreach(program pkg_config_program consumer/four_libraries)
  string(REPLACE "/" "_" home home_${program})
  file(MAKE_DIRECTORY ${WORK_DIR}/${home})
  run("run ${program}" ${CMAKE_COMMAND} -E env QUORVANE_HOME=${WORK_DIR}/${home}
      ${WORK_DIR}/${program} ${WORK_DIR}/${home})
endforeach()
