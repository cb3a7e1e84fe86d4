# The Debian package: `cpack -G DEB` in a build folder makes varno_<version>_<arch>.deb
# from the install rules.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VARNO_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${VARNO_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live spectrum display for home-built webcam spectrometers")
set(CPACK_PACKAGE_DESCRIPTION
    "A USB webcam looks at the rainbow that a slit and a diffraction grating make; VARNO cuts a strip out of every frame, turns it into a calibrated spectrum and shows it live, with analysis, history, export and camera control.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
if(VARNO_WEB_PAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VARNO_WEB_PAGE}")
endif()

# What the linker cannot see: libv4l2 is loaded at run time, and the graph's
# labels need a font also on machines without a desktop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libv4l-0, fonts-dejavu-core")
# The libraries the program links come from dpkg-shlibdeps, with the versions
# the build machine's Qt needs; without it, their Debian 12 names.
find_program(VARNO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VARNO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6widgets6, libqt6gui6, libqt6core6, libjpeg62-turbo, libmosquitto1, libstdc++6, libc6")
endif()

# A cross build's package is for the target: its architecture, and
# dpkg-shlibdeps resolving the program's libraries among the target's
# (multiarch) packages, which it does for the architecture in DEB_HOST_ARCH.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE VARNO_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(VARNO_DEB_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VARNO_DEB_ARCHITECTURE})
    file(WRITE ${CMAKE_BINARY_DIR}/CPackTargetArchitecture.cmake
         "set(ENV{DEB_HOST_ARCH} ${VARNO_DEB_ARCHITECTURE})\n")
    set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackTargetArchitecture.cmake)
  endif()
endif()

include(CPack)
