# One static library per layer folder. Sources are collected from the folder (and its topic
# sub-folders), leaving out sub-folders that form layers of their own.
#
#   qv_add_layer(NAME folder [EXCLUDE sub-folder...] [DEPS target...])
function(qv_add_layer name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/${sub}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE qv_warnings)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  endif()
endfunction()

# One GoogleTest program per layer, from tests/<folder>/**/*_test.cpp.
#
#   qv_add_tests(NAME folder [EXCLUDE sub-folder...] DEPS target...)
function(qv_add_tests name folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/tests/${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_test_support GTest::gmock GTest::gtest_main
                        qv_warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QUORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# A deliverable: a shared library made of one layer whole (the one with the exported functions),
# which pulls in the layers below it as needed. Only functions marked for export are visible.
#
#   qv_add_deliverable(NAME LAYER [DEPS target...])
function(qv_add_deliverable name layer)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  get_target_property(layer_type ${layer} TYPE)
  if(layer_type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>" ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE ${layer} ${ARG_DEPS})
  endif()
  target_link_options(${name} PRIVATE -Wl,--as-needed
                      -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/exports.map)
  # A sanitized library leaves the sanitizer's run time to the program that loads it.
  if(NOT QV_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exports.map)
  target_include_directories(${name} INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION}
                        SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
