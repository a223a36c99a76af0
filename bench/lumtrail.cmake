find_package(spdlog REQUIRED)
target_link_libraries(bench_lumtrail PRIVATE Lumtrail spdlog::spdlog SQLite::SQLite3
                      Threads::Threads)
