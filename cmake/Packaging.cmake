# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Packages, made by `cpack` in the build folder; the version is the project's own.
#  - Linux: a .tar.gz of the installed tree and a Debian package. The Debian
#    package proper is made by cmake/build-packages.sh, which builds with
#    Debian's hardening flags and puts the program in /usr/games.
#  - Windows (the MinGW cross-build): shumezimi-<version>-win32.zip.
#  - The source: `cpack --config CPackSourceConfig.cmake` makes
#    shumezimi-<version>.tar.gz of the files git tracks, or in an unpacked
#    source package the files its list names, or in a tree with neither its
#    files but any build's and debian/ (cmake/PackageFiles.cmake).
# cpack runs cmake/PackagePreBuild.cmake on each staged tree, and
# cmake/PackagePostBuild.cmake on each package made, which packs it again in
# a fixed order, so that the same files give the same bytes anywhere.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The shumezimi authors")
# The packages' maintainer, "Name <address>": whoever publishes packages sets
# it to themselves. The default is a valid address that reaches no one.
set(SHUMEZIMI_MAINTAINER "shumezimi maintainers <maintainers@users.noreply.c-seed-d20d545e.example>"
  CACHE STRING "Maintainer of the packages, as \"Name <address>\"; set it when publishing them")
if(NOT SHUMEZIMI_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "SHUMEZIMI_MAINTAINER must be \"Name <address>\", not \"${SHUMEZIMI_MAINTAINER}\"")
endif()
set(CPACK_PACKAGE_CONTACT ${SHUMEZIMI_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
  "Ten questions with factors from 0 to 9, each answered at once, then a score\nline with a grade mark from 1 to 5. The texts are Albanian.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_STRIP_FILES ON)
  # A native package: the authors make it themselves, so its version is the
  # project's, without a Debian revision, and its changelog is changelog.gz.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The source package: tracked files only. The patterns keep the copy small
# (git's own folder, build folders, npm's web/node_modules), as does
# cmake/PackageFiles.cmake; the pre-build step drops the rest.
set(CPACK_SOURCE_GENERATOR TGZ)
# Named as packagers and the forge name a release's source: NAME-VERSION.tar.gz
# with NAME-VERSION/ at its top.
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
# The patterns are matched against whole paths, so they are anchored at the
# source folder, which may itself lie below a folder called build. Their
# backslashes are doubled: CPack writes them into its configuration file as
# they are, and reads them back from there.
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\\\\\1" source_pattern "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\\\\\1" binary_pattern "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
  "^${source_pattern}/\\\\.git(/|$)"
  "^${source_pattern}/build[^/]*/"
  "^${source_pattern}/web/node_modules(/|$)"
  "^${binary_pattern}/")

find_package(Git QUIET)
set(CPACK_SHUMEZIMI_GIT "${GIT_EXECUTABLE}")
set(CPACK_SHUMEZIMI_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_SHUMEZIMI_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_SHUMEZIMI_DEBIAN_DOCS ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageFiles.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackagePreBuild.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackagePostBuild.cmake)

include(CPack)
