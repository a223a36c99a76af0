# What `cmake --install` puts under the prefix: the four libraries with versioned names and the
# plug-ins beside them, the public headers, the PostgreSQL schema of the configuration store,
# a CMake package (find_package(Quorvane)) and one pkg-config file per library.
# The layer libraries stay in the build: every caller outside goes through the exported C
# functions, Lumtrail's server modules included.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)
set(QV_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Name in the package | pkg-config file | one line that describes it.
set(qv_deliverables
    "Wayline|wayline|the transport: encrypted, compressed packets over HTTP(S)"
    "Vexa|vexa|the messaging client: object calls, a durable queue, settings"
    "zmprov|zmprov|an embedded SQL database with a synchronization client"
    "Lumtrail|lumtrail|the server database layer, configuration store and trace engine")

set(qv_installed_libraries "")
foreach(line IN LISTS qv_deliverables)
  string(REPLACE "|" ";" entry "${line}")
  list(GET entry 0 target)
  if(TARGET ${target})
    list(APPEND qv_installed_libraries ${target})
  endif()
endforeach()

# Vexa needs Wayline, and each library finds its plug-ins in its own folder: they look beside
# themselves first.
set_target_properties(${qv_installed_libraries} PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS ${qv_installed_libraries} EXPORT QuorvaneTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

foreach(plugin IN ITEMS twcrsa16 twcecc16 twczlib16)
  if(TARGET ${plugin})
    install(TARGETS ${plugin} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/quorvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT Development)
install(FILES ${CMAKE_SOURCE_DIR}/lumtrail/db/schema/postgresql.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvane/lumtrail)

install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${QV_PACKAGE_DIR}
        COMPONENT Development)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/package/QuorvaneConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/QuorvaneConfig.cmake
                              INSTALL_DESTINATION ${QV_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/QuorvaneConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/QuorvaneConfig.cmake
              ${CMAKE_BINARY_DIR}/package/QuorvaneConfigVersion.cmake
        DESTINATION ${QV_PACKAGE_DIR} COMPONENT Development)

# The prefix as seen from the pkg-config folder, so that the installed tree may move.
file(RELATIVE_PATH QV_PC_PREFIX_FROM_FILE /${QV_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" QV_PC_PREFIX_FROM_FILE "${QV_PC_PREFIX_FROM_FILE}")
foreach(line IN LISTS qv_deliverables)
  string(REPLACE "|" ";" entry "${line}")
  list(GET entry 0 QV_PC_LIBRARY)
  list(GET entry 1 QV_PC_NAME)
  list(GET entry 2 QV_PC_DESCRIPTION)
  if(TARGET ${QV_PC_LIBRARY})
    configure_file(${CMAKE_SOURCE_DIR}/cmake/package/library.pc.in
                   ${CMAKE_BINARY_DIR}/package/${QV_PC_NAME}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/package/${QV_PC_NAME}.pc DESTINATION ${QV_PKGCONFIG_DIR}
            COMPONENT Development)
  endif()
endforeach()
