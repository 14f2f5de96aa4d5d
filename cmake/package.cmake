# The Debian package: `cmake --build build --target package` writes
# trevanqo_<version>_amd64.deb with everything `cmake --install` puts under
# /usr. One package; README.md ("Install") lists what a split into a
# library, a -dev, the tools and python3-trevanqo would change.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trevanqo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Trevanqo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GPS receiver component for NMEA 0183 serial receivers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Trevanqo developers <developers@trevanqo.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION
"Trevanqo reads a GPS receiver's NMEA 0183 text from a serial port and turns
it into objects a program uses: Trevanqo.GPS keeps a live position reading
and raises NewReading, Unlocked and NoData; Trevanqo.GPS_Reading is one
reading with navigation arithmetic (bearing, distances, relative motion,
time en route, velocity made good).

This package holds the trevanqo program (monitor, decode, nav), the shared
libraries of the typed C++ API and of the object layer, the in-process
server, the headers, CMake and pkg-config files, the Python 3 module, the
manual pages and the sample drives.")
set(CPACK_STRIP_FILES ON)
# Library dependencies from the ELF files; the package's own libraries are
# found in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/automation ${PROJECT_BINARY_DIR}/component)
# A shlibs file for the two public libraries, and ldconfig by trigger.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${PROJECT_BINARY_DIR}/debian/triggers COPYONLY)
# (CPack still writes postinst and postrm calling ldconfig, as older dpkg
# needs: lintian's maintscript-calls-ldconfig stays, see README.md.)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/shlibs ${PROJECT_BINARY_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Python module is built for Debian's python3 of this release.
if(TREVANQO_PYTHON_RELEASE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${TREVANQO_PYTHON_RELEASE}), python3 (<< ${TREVANQO_PYTHON_RELEASE}.99)")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-gi")
include(CPack)
