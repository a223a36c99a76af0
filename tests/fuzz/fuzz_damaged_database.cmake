target_sources(fuzz_damaged_database PRIVATE
               ${CMAKE_SOURCE_DIR}/tests/zmprov/api/sweep/damaged_file.cpp
               ${CMAKE_SOURCE_DIR}/tests/zmprov/api/sweep/sweep_workload.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/fake_file_system.cpp)
target_include_directories(fuzz_damaged_database PRIVATE ${CMAKE_SOURCE_DIR}
                           ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(fuzz_damaged_database PRIVATE qv_zm_api)
# Coverage feedback needs the runtime and the exports instrumented too.
target_compile_options(qv_zm_runtime PRIVATE -fsanitize=fuzzer-no-link)
target_compile_options(qv_zm_api PRIVATE -fsanitize=fuzzer-no-link)
