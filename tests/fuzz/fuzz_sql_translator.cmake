target_link_libraries(fuzz_sql_translator PRIVATE qv_platform)
# Coverage feedback needs the library instrumented, not only this file.
target_compile_options(qv_platform PRIVATE -fsanitize=fuzzer-no-link)
