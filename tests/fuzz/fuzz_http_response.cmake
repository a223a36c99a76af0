target_link_libraries(fuzz_http_response PRIVATE qv_platform qv_warnings)
# Coverage feedback needs the library instrumented, not only this file.
target_compile_options(qv_platform PRIVATE -fsanitize=fuzzer-no-link)
