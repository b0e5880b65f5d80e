# What `cmake --install` puts where, and the Debian package cpack builds of
# it. Component "kestwick": the library, its public headers, the CMake
# package (Kestwick::kestwick), kestwick.pc and the programs' manual pages.
# Component "sim": the stand-ins for integrators' own tests (Kestwick::sim),
# the base library stand-in beside the component, and the programs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KESTWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestwick)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kestwick
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT kestwick)
install(TARGETS kestwick EXPORT KestwickTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kestwick
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT KestwickTargets NAMESPACE Kestwick::
  DESTINATION ${KESTWICK_CMAKE_DIR} COMPONENT kestwick)

foreach(folder host flr support)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/sim/${folder}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestwick/sim COMPONENT sim
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(TARGETS kestwick_sim EXPORT KestwickSimTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sim)
install(TARGETS Tessel LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sim NAMELINK_SKIP)
install(EXPORT KestwickSimTargets NAMESPACE Kestwick::
  DESTINATION ${KESTWICK_CMAKE_DIR} COMPONENT sim)
install(TARGETS kestwick-demo kestwick-tooldata flr-server
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KestwickConfig.cmake
  INSTALL_DESTINATION ${KESTWICK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KestwickConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KestwickConfig.cmake ${PROJECT_BINARY_DIR}/KestwickConfigVersion.cmake
  DESTINATION ${KESTWICK_CMAKE_DIR} COMPONENT kestwick)

# The .pc file finds the prefix from its own place, so that a staged or
# moved install works as well.
file(RELATIVE_PATH KESTWICK_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestwick.pc.in ${PROJECT_BINARY_DIR}/kestwick.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kestwick-sim.pc.in ${PROJECT_BINARY_DIR}/kestwick-sim.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestwick.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT kestwick)
install(FILES ${PROJECT_BINARY_DIR}/kestwick-sim.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sim)

install(FILES apps/kestwick-demo/kestwick-demo.1 apps/kestwick-tooldata/kestwick-tooldata.1 apps/flr-server/flr-server.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT kestwick OPTIONAL)

# cpack -G DEB: one package of both components; dpkg-shlibdeps finds the
# run-time libraries (pugixml is inside libkestwick.so).
set(CPACK_PACKAGE_NAME kestwick)
set(CPACK_PACKAGE_VENDOR "Kestwick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tool-magazine component library for a tool-management host server")
set(CPACK_PACKAGE_CONTACT "Kestwick maintainers <kestwick@localhost>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL kestwick sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
