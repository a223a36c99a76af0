target_link_libraries(fuzz_key_store PRIVATE qv_lt_config)
# Coverage feedback needs the library instrumented, not only this file.
target_compile_options(qv_lt_config PRIVATE -fsanitize=fuzzer-no-link)
