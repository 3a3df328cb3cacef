# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): for the
# binary packages, their prefix (below); for the source package, which
# files it holds, into CPACK_SHUMEZIMI_SOURCE_FILES (paths in the source
# folder, in name order; PackagePreBuild.cmake keeps these alone):
#  - in a git checkout, the files git tracks;
#  - in an unpacked source package, the files its .source-files lists, so
#    that packing it again gives the same package, whatever folders a build
#    (dh's obj-*/, say) or debian/ added to it;
#  - in a tree with neither (the forge's own tarball of a tag, made by `git
#    archive`), the files in it but those of a build or a distribution's
#    packaging: no folder that holds a CMakeCache.txt (dh's obj-*/, rpm's
#    redhat-linux-build/, the build folder itself), no build*/ at the top
#    (as .gitignore has it), no debian/, no web/node_modules.
# Every source package holds its two own files at its top: .source-files,
# this list, and .source-date-epoch, the time it was made from (left out
# only where no time is known: a tree with neither, packed by cpack itself
# without SOURCE_DATE_EPOCH), which
# cmake/build-packages.sh reads where there is no git. That time, in
# CPACK_SHUMEZIMI_SOURCE_EPOCH, is SOURCE_DATE_EPOCH where that is set, else
# the time the tree says it was made from (its .source-date-epoch, or its
# last commit's); PackagePostBuild.cmake gives it to every member.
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
set(CPACK_SHUMEZIMI_SOURCE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
# TEXT with the characters a regular expression gives a meaning escaped,
# into VAR.
function(shumezimi_regex_literal var text)
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" literal "${text}")
  set(${var} "${literal}" PARENT_SCOPE)
endfunction()
# What stands at the source folder's top.
file(GLOB present RELATIVE ${source} ${source}/* ${source}/.*)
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
elseif(EXISTS ${source}/.source-files)
  file(READ ${source}/.source-files files)
  if(NOT CPACK_SHUMEZIMI_SOURCE_EPOCH AND EXISTS ${source}/.source-date-epoch)
    file(STRINGS ${source}/.source-date-epoch CPACK_SHUMEZIMI_SOURCE_EPOCH LIMIT_COUNT 1)
  endif()
else()
  # The top's entries one by one, so that no build folder at the top is
  # walked.
  foreach(entry IN LISTS present)
    set(path ${source}/${entry})
    file(GLOB caches ${path}/CMakeCache.txt)
    if(entry MATCHES "^(\\.\\.?|\\.git|debian|build.*|\\.source-files|\\.source-date-epoch)$" OR caches)
    elseif(IS_SYMLINK ${path} OR NOT IS_DIRECTORY ${path})
      string(APPEND files "${entry}\n")
    else()
      file(GLOB_RECURSE below LIST_DIRECTORIES false RELATIVE ${source} ${path}/*)
      set(nested_caches ${below})
      list(FILTER nested_caches INCLUDE REGEX "/CMakeCache\\.txt$")
      foreach(cache IN LISTS nested_caches)
        get_filename_component(build ${cache} DIRECTORY)
        shumezimi_regex_literal(build_pattern "${build}")
        list(FILTER below EXCLUDE REGEX "^${build_pattern}/")
      endforeach()
      list(FILTER below EXCLUDE REGEX "^web/node_modules/")
      list(JOIN below "\n" below)
      if(below)
        string(APPEND files "${below}\n")
      endif()
    endif()
  endforeach()
endif()
string(REGEX REPLACE "\n$" "" files "${files}")
string(REPLACE "\n" ";" files "${files}")
list(APPEND files .source-files)
if(CPACK_SHUMEZIMI_SOURCE_EPOCH)
  list(APPEND files .source-date-epoch)
endif()
list(REMOVE_DUPLICATES files)
list(SORT files)
set(CPACK_SHUMEZIMI_SOURCE_FILES "${files}")

set(tops "")
foreach(file IN LISTS files)
  string(REGEX REPLACE "/.*" "" top "${file}")
  list(APPEND tops "${top}")
endforeach()
shumezimi_regex_literal(source_pattern "${source}")
foreach(entry IN LISTS present)
  if(NOT entry IN_LIST tops AND NOT entry MATCHES "^\\.\\.?$")
    shumezimi_regex_literal(entry_pattern "${entry}")
    list(APPEND CPACK_IGNORE_FILES "^${source_pattern}/${entry_pattern}(/|$)")
  endif()
endforeach()
