target_link_libraries(bench_zmprov PRIVATE zmprov SQLite::SQLite3)
