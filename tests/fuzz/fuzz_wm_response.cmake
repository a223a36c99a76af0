target_link_libraries(fuzz_wm_response PRIVATE qv_wayline)
# Coverage feedback needs the library instrumented, not only this file.
target_compile_options(qv_wayline PRIVATE -fsanitize=fuzzer-no-link)
