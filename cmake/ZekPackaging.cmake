# CPack settings for the Debian packages of zek, split as a distribution
# ships a library:
#
#   librdnzek2     the shared library and its soname link, in the multiarch
#                  directory (/usr/lib/x86_64-linux-gnu on amd64)
#   librdnzek-dev  the headers (with the generated zek/version.h), the
#                  unversioned link librdnzek.so, the CMake package and zek.pc;
#                  depends on librdnzek2 of the same version
#   zek-tools      pmlfmt and nbrdump; depends on librdnzek2
#
# Build them from a tree configured for the prefix /usr, whose library
# directory is then the multiarch one (GNUInstallDirs on Debian):
#
#   cmake -S . -B build/deb -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/deb && (cd build/deb && cpack -G DEB)
#
# cpack in a tree configured otherwise stops with a message saying so, rather
# than write packages whose files are not where the distribution puts them.
set(CPACK_PACKAGE_NAME "zek")
set(CPACK_PACKAGE_VENDOR "zek")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zek maintainers <zek@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB" CACHE STRING "CPack generators")
set(CPACK_SOURCE_GENERATOR "TGZ")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(ZEK_BUILD_EXAMPLES)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Component dependencies become Depends of the same version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Each description: the summary line, then the text (cpack indents it).
set(_zek_about
  "zek is a C++17 foundation class library for Linux (librdnzek.so): string
views and buffers, exceptions with call stacks, a categorised rotating
logger, threads, timers, the pml markup language, nbr binary records,
Base64 and DES, units of work, a leak checker and crash reports.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "librdnzek${PROJECT_VERSION_MAJOR}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "zek foundation class library (shared library)\n${_zek_about}\n.\nThis package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME "librdnzek-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "zek foundation class library (development files)\n${_zek_about}\n.\nThis package holds the headers, the CMake package (find_package(zek)) and\nzek.pc for pkg-config.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME "zek-tools")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION "utils")
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "zek foundation class library (tools)\n${_zek_about}\n.\nThis package holds pmlfmt, which checks and formats pml text, and\nnbrdump, which prints nbr binary records.")

# Run-time dependencies from the binaries themselves (dpkg-shlibdeps: libc,
# libstdc++, libdw when the stack walk uses it); the library's soname is
# recorded in librdnzek2's shlibs file.  The tools' dependency on the
# library is the component dependency above: dpkg-shlibdeps has no shlibs
# information for a library that is not installed yet.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# A sanitizer or fuzzer build is not something to ship.
if(ZEK_SANITIZE OR ZEK_BUILD_FUZZ)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS OFF)
endif()

# The library directory a package needs: the multiarch one where the
# compiler has one.
set(ZEK_PACKAGE_LIBDIR_OK ON)
if(CMAKE_LIBRARY_ARCHITECTURE AND
   NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  set(ZEK_PACKAGE_LIBDIR_OK OFF)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZekPackageCheck.cmake.in
  ${PROJECT_BINARY_DIR}/ZekPackageCheck.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/ZekPackageCheck.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/ZekCPackOptions.cmake)

include(CPack)
