target_link_libraries(fuzz_iso8601 PRIVATE qv_common)
# Coverage feedback needs the library instrumented, not only this file.
target_compile_options(qv_common PRIVATE -fsanitize=fuzzer-no-link)
