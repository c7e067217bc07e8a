# What `cmake --install` puts in place: the library and its headers, the CLI, a package config for
# find_package(tarnbeck) (target tarnbeck::tarnbeck), a tarnbeck.pc for pkg-config, the SQLite
# extension, the Python package, the demo's CPD template and the service files; and the CPack set-up of
# the .deb (cmake/TarnbeckPackage.cmake). Included before src/ (the install folders) and its
# tarnbeck_install_package() after it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARNBECK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnbeck CACHE STRING
    "Where tarnbeckConfig.cmake goes, below the prefix")
if(TARNBECK_PYTHON)
  # Debian's interpreter reads /usr/lib/python3/dist-packages for the system's packages and
  # <prefix>/lib/python3.X/dist-packages for /usr/local.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(python_dir lib/python3/dist-packages)
  else()
    set(python_dir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)
  endif()
  set(TARNBECK_INSTALL_PYTHONDIR ${python_dir} CACHE STRING "Where the Python package tarnbeck goes, below the prefix")
  # The extension finds the installed library beside it, wherever the tree is installed.
  file(RELATIVE_PATH TARNBECK_PYTHON_RPATH /${TARNBECK_INSTALL_PYTHONDIR}/tarnbeck /${CMAKE_INSTALL_LIBDIR})
endif()

function(tarnbeck_install_package)
  # What the public headers need of a consumer: C++20 (std::span, char8_t, <=>). Stated on the target
  # so that a project that sets no standard of its own gets it through target_link_libraries.
  target_compile_features(tarnbeck INTERFACE cxx_std_20)
  install(TARGETS tarnbeck EXPORT tarnbeckTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnbeck DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library
    FILES_MATCHING PATTERN "*.h")
  install(TARGETS tarnbeck_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  # The SQLite extension beside the library, where `.load libtarnbeck_sqlite` finds it by name.
  install(TARGETS tarnbeck_sqlite LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/cpd_template.dotx DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnbeck
          COMPONENT cli)
  # `tarnbeck serve` finds that template from its own place: the data folder relative to the program's.
  file(RELATIVE_PATH data_from_bin /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_DATADIR}/tarnbeck)
  target_compile_definitions(tb_site PRIVATE TARNBECK_DATA_FROM_BINDIR="${data_from_bin}")

  # The service of `tarnbeck serve`: its unit (systemd reads <prefix>/lib/systemd/system for /usr and
  # /usr/local) and the settings file the package's postinst copies to TARNBECK_SERVE_SETTINGS.
  set(TARNBECK_SERVE_SETTINGS /etc/tarnbeck/serve.conf)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/tarnbeck.service.in ${PROJECT_BINARY_DIR}/package/tarnbeck.service @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/tarnbeck.service DESTINATION lib/systemd/system COMPONENT service)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/serve.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnbeck
          COMPONENT service)
  install(EXPORT tarnbeckTargets NAMESPACE tarnbeck:: DESTINATION ${TARNBECK_INSTALL_CMAKEDIR} COMPONENT library)

  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/tarnbeckConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/tarnbeckConfig.cmake INSTALL_DESTINATION ${TARNBECK_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/tarnbeckConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/tarnbeckConfig.cmake ${PROJECT_BINARY_DIR}/package/tarnbeckConfigVersion.cmake
    DESTINATION ${TARNBECK_INSTALL_CMAKEDIR} COMPONENT library)

  # pkg-config: the prefix is found from the file's own place, so an installed tree may be moved.
  set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH TARNBECK_PC_PREFIX /${pkgconfig_dir} /)
  string(REGEX REPLACE "/$" "" TARNBECK_PC_PREFIX "${TARNBECK_PC_PREFIX}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/tarnbeck.pc.in ${PROJECT_BINARY_DIR}/package/tarnbeck.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/tarnbeck.pc DESTINATION ${pkgconfig_dir} COMPONENT library)

  include(${PROJECT_SOURCE_DIR}/cmake/TarnbeckPackage.cmake)
endfunction()
