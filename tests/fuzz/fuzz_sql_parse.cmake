target_link_libraries(fuzz_sql_parse PRIVATE qv_zm_query)
# Coverage feedback needs the parser and lexer instrumented, not only this file.
target_compile_options(qv_zm_query PRIVATE -fsanitize=fuzzer-no-link)
