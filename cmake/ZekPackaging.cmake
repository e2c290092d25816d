# CPack settings for a Debian package of zek: `cpack -G DEB` in a build
# directory (or `cmake --build BUILD --target package`) writes
# zek_<version>_<arch>.deb with everything `cmake --install` installs - the
# shared library, the headers (with the generated zek/version.h), the CMake
# package, zek.pc and the tools when they are built - under /usr.
set(CPACK_PACKAGE_NAME "zek")
set(CPACK_PACKAGE_VENDOR "zek")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "A C++17 foundation class library for Linux (librdnzek.so): string views and
buffers, exceptions with call stacks, a categorised rotating logger, threads,
timers, the pml markup language, nbr binary records, Base64 and DES, units
of work, a leak checker and crash reports.  With the headers, the CMake
package (find_package(zek)), zek.pc and the pmlfmt and nbrdump tools.")
set(CPACK_PACKAGE_CONTACT "zek maintainers <zek@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB" CACHE STRING "CPack generators")
set(CPACK_SOURCE_GENERATOR "TGZ")

set(CPACK_DEBIAN_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Run-time dependencies from the binaries themselves (dpkg-shlibdeps: libc,
# libstdc++, libdw when the stack walk uses it); the library's own soname is
# recorded in the package's shlibs file.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# A sanitizer or fuzzer build is not something to ship.
if(ZEK_SANITIZE OR ZEK_BUILD_FUZZ)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()

include(CPack)
