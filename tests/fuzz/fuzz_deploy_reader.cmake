target_link_libraries(fuzz_deploy_reader PRIVATE qv_zm_sync qv_warnings)
# Coverage feedback needs the deploy readers and streams instrumented, not only this file.
target_compile_options(qv_zm_sync PRIVATE -fsanitize=fuzzer-no-link)
