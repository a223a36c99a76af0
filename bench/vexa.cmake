# The loopback messaging server comes from the test peers, which a build without tests lacks.
if(NOT TARGET qv_peers)
  file(GLOB_RECURSE bench_peer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/peers/*.cpp)
  list(FILTER bench_peer_sources EXCLUDE REGEX "/tools/|_test\\.cpp$")
  add_library(qv_peers STATIC ${bench_peer_sources})
  target_include_directories(qv_peers PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(qv_peers PUBLIC qv_platform OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
                        PkgConfig::CRYPTOPP Threads::Threads PRIVATE qv_warnings)
endif()
find_package(CURL REQUIRED)
target_link_libraries(bench_vexa PRIVATE Vexa qv_peers CURL::libcurl SQLite::SQLite3 ZLIB::ZLIB
                      PkgConfig::CRYPTOPP)
