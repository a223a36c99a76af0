target_link_libraries(fuzz_row_unpack PRIVATE qv_zm_engine)
# Coverage feedback needs the engine instrumented, not only this file.
target_compile_options(qv_zm_engine PRIVATE -fsanitize=fuzzer-no-link)
