# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): for the
# binary packages, their prefix (below); for the source package, which
# files it holds, into CPACK_SHUMEZIMI_SOURCE_FILES (paths in the source
# folder, in name order; PackagePreBuild.cmake keeps these alone):
#  - in a git checkout, the files git tracks, and the two files the package
#    adds at its top: .source-files, this list, and .source-date-epoch, the
#    time it was made from (SOURCE_DATE_EPOCH where that is set, else the
#    last commit's), which cmake/build-packages.sh reads where there is no
#    git;
#  - in an unpacked source package, the files its .source-files lists, so
#    that packing it again gives the same package, whatever folders a build
#    (dh's obj-*/, say) or debian/ added to it.
# cpack copies the source folder before it packs; every folder or file at
# its top that holds none of these is left out of that copy, so that no
# build folder is walked, which other builds or tests may be writing to.
cmake_policy(VERSION 3.21)
# For the binary packages, the prefix the package installs into, which the
# manual page names (cmake/InstallManual.cmake), where cpack's install
# itself is given the folder it stages the package in: /usr for the Debian
# package, none ("/") for the .tar.gz of the installed tree.
if(CPACK_PACKAGING_INSTALL_PREFIX)
  set(ENV{SHUMEZIMI_MANUAL_PREFIX} "${CPACK_PACKAGING_INSTALL_PREFIX}")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  # cpack's own default for a Debian package, not yet set here.
  set(ENV{SHUMEZIMI_MANUAL_PREFIX} /usr)
else()
  set(ENV{SHUMEZIMI_MANUAL_PREFIX} "/")
endif()
if(NOT CPACK_INSTALLED_DIRECTORIES)
  return()
endif()
set(source ${CPACK_SHUMEZIMI_SOURCE_DIR})
set(files "")
if(CPACK_SHUMEZIMI_GIT AND EXISTS ${source}/.git)
  execute_process(
    COMMAND ${CPACK_SHUMEZIMI_GIT} -C ${source} -c core.quotePath=false ls-files
    OUTPUT_VARIABLE files
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${source}")
  endif()
  set(CPACK_SHUMEZIMI_SOURCE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT CPACK_SHUMEZIMI_SOURCE_EPOCH)
    execute_process(
      COMMAND ${CPACK_SHUMEZIMI_GIT} -C ${source} log -1 --format=%ct
      OUTPUT_VARIABLE CPACK_SHUMEZIMI_SOURCE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status
      TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "git log failed in ${source}")
    endif()
  endif()
  string(APPEND files ".source-files\n.source-date-epoch\n")
elseif(EXISTS ${source}/.source-files)
  file(READ ${source}/.source-files files)
else()
  # Neither: every file cpack copies stays.
  return()
endif()
string(REGEX REPLACE "\n$" "" files "${files}")
string(REPLACE "\n" ";" files "${files}")
list(SORT files)
set(CPACK_SHUMEZIMI_SOURCE_FILES "${files}")

set(tops "")
foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*" "" top "${file}")
  list(APPEND tops "${top}")
endforeach()
file(GLOB present RELATIVE ${source} ${source}/* ${source}/.*)
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" source_pattern "${source}")
foreach(entry IN LISTS present)
  if(NOT entry IN_LIST tops AND NOT entry MATCHES "^\\.\\.?$")
    string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" entry_pattern "${entry}")
    list(APPEND CPACK_IGNORE_FILES "^${source_pattern}/${entry_pattern}(/|$)")
  endif()
endforeach()
