# SPDX-License-Identifier: BSD-2-Clause
# Packages for Linux, made by `cpack` in the build folder: a .tar.gz of the
# installed tree and a Debian package. The version is the project's own.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "shumezimi maintainers")
set(CPACK_PACKAGE_CONTACT "shumezimi maintainers <maintainers@users.noreply.c-seed-d20d545e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
  "Ten questions with factors from 0 to 9, each answered at once, then a score\nline with a grade mark from 1 to 5. The texts are Albanian.")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
