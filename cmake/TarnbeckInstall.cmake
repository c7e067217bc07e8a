# What `cmake --install` puts in place: the library and its headers, the CLI, a package config for
# find_package(tarnbeck) (target tarnbeck::tarnbeck), a tarnbeck.pc for pkg-config, and the Python
# package. Included before src/ (the install folders) and its tarnbeck_install_package() after it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARNBECK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnbeck CACHE STRING
    "Where tarnbeckConfig.cmake goes, below the prefix")
if(TARNBECK_PYTHON)
  set(TARNBECK_INSTALL_PYTHONDIR lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages CACHE STRING
      "Where the Python package tarnbeck goes, below the prefix")
  # The extension finds the installed library beside it, wherever the tree is installed.
  file(RELATIVE_PATH TARNBECK_PYTHON_RPATH /${TARNBECK_INSTALL_PYTHONDIR}/tarnbeck /${CMAKE_INSTALL_LIBDIR})
endif()

function(tarnbeck_install_package)
  install(TARGETS tarnbeck EXPORT tarnbeckTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnbeck DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library
    FILES_MATCHING PATTERN "*.h")
  install(TARGETS tarnbeck_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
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
endfunction()
