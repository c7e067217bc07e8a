# The Debian package (cpack -G DEB in a build tree; packaging/build-deb makes the release one for
# /usr): the CLI, the library and its headers, the SQLite extension, the Python package, the demo's CPD
# template and the service, installed under the tree's own prefix. Included by tarnbeck_install_package().
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnbeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "membership-site component library, its command line and demo site")
set(CPACK_PACKAGE_DESCRIPTION
    "The tarnbeck library (C++20, with a C interface and a Python module), the tarnbeck command line\n"
    "(database set-up, page scripts, render URL checks) and the demo membership site as the service\n"
    "tarnbeck.service, and libtarnbeck_sqlite, the collation for the stock sqlite3 shell.")
set(CPACK_PACKAGE_CONTACT "tarnbeck maintainers <tarnbeck@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries dpkg-shlibdeps finds: the interpreter of the Python module, the user tools of
# the maintainer scripts; the stock shell is suggested, for the extension.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, util-linux")
if(TARNBECK_PYTHON)
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  string(PREPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         "python3 (>= 3.${Python3_VERSION_MINOR}), python3 (<< 3.${next_minor}), ")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sqlite3")
set(package_scripts)
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/${script}.in ${PROJECT_BINARY_DIR}/package/deb/${script} @ONLY)
  file(CHMOD ${PROJECT_BINARY_DIR}/package/deb/${script}
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND package_scripts ${PROJECT_BINARY_DIR}/package/deb/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_scripts})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
