target_sources(fuzz_sql_statement PRIVATE
               ${CMAKE_SOURCE_DIR}/tests/zmprov/query/cases/sql_runner.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/fake_file_system.cpp)
target_include_directories(fuzz_sql_statement PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(fuzz_sql_statement PRIVATE qv_zm_query qv_zm_engine)
