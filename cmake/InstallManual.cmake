# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Run by `cmake --install` (and by cpack, which installs the same way): makes
# the manual page from man/shumezimi.6.in for this install and puts it,
# gzipped, in MANDIR/man6. Its FILES section names where this install puts
# the menu entry and the icon, under the prefix the install is given (which
# `--prefix` may change from the one configured); a package's pages name the
# package's own prefix, which cmake/PackageFiles.cmake sets for cpack in
# SHUMEZIMI_MANUAL_PREFIX, not the folder cpack stages it in; the .tar.gz
# of the installed tree, unpacked anywhere, names them from its top.
# Set by the install(CODE) that includes this: shumezimi_manual_template,
# shumezimi_manual_mandir, shumezimi_manual_datadir, shumezimi_manual_gzip,
# PROJECT_VERSION.
if(DEFINED ENV{SHUMEZIMI_MANUAL_PREFIX})
  set(prefix "$ENV{SHUMEZIMI_MANUAL_PREFIX}")
else()
  set(prefix "${CMAKE_INSTALL_PREFIX}")
endif()
# The data folder the page names, as GNUInstallDirs would make it full: a
# relative one below the prefix (none in a tree with no prefix of its own,
# "/").
set(SHUMEZIMI_MANUAL_DATADIR "${shumezimi_manual_datadir}")
if(NOT IS_ABSOLUTE "${SHUMEZIMI_MANUAL_DATADIR}" AND NOT prefix STREQUAL "/")
  string(REGEX REPLACE "/+$" "" SHUMEZIMI_MANUAL_DATADIR "${prefix}/${SHUMEZIMI_MANUAL_DATADIR}")
endif()
# Where the page goes: the man6 folder below the prefix cmake installs to.
if(IS_ABSOLUTE "${shumezimi_manual_mandir}")
  set(destination "$ENV{DESTDIR}${shumezimi_manual_mandir}/man6")
else()
  set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${shumezimi_manual_mandir}/man6")
endif()
message(STATUS "Installing: ${destination}/shumezimi.6.gz")
file(MAKE_DIRECTORY "${destination}")
configure_file("${shumezimi_manual_template}" "${destination}/shumezimi.6" @ONLY)
# Without name or time stamp in the gzip header (-n), so that two installs
# give the same bytes.
file(REMOVE "${destination}/shumezimi.6.gz")
execute_process(COMMAND "${shumezimi_manual_gzip}" -9n "${destination}/shumezimi.6"
  RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${destination}/shumezimi.6")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/shumezimi.6.gz")
