# The loopback synchronization server comes from the test peers, which a fuzz build lacks.
if(NOT TARGET qv_peers)
  file(GLOB_RECURSE fuzz_peer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/peers/*.cpp)
  list(FILTER fuzz_peer_sources EXCLUDE REGEX "/tools/|_test\\.cpp$")
  add_library(qv_peers STATIC ${fuzz_peer_sources})
  target_include_directories(qv_peers PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(qv_peers PUBLIC qv_platform OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
                        PkgConfig::CRYPTOPP Threads::Threads PRIVATE qv_warnings)
endif()
target_link_libraries(fuzz_download_data PRIVATE qv_zm_sync qv_peers qv_warnings)
# Coverage feedback needs the download path instrumented, not only this file.
target_compile_options(qv_zm_sync PRIVATE -fsanitize=fuzzer-no-link)
