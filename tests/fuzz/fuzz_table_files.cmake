target_link_libraries(fuzz_table_files PRIVATE qv_vexa_core)
# Coverage feedback needs the table store instrumented, not only this file.
target_compile_options(qv_vexa_core PRIVATE -fsanitize=fuzzer-no-link)
