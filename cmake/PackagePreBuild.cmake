# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Run by cpack on the staged tree, after it is filled and before it is packed
# (CPACK_PRE_BUILD_SCRIPTS), for every package.
#  - Modes: folders 0755, files 0644 or 0755, whatever the umask of whoever
#    built or cloned the tree.
#  - The source package: only its files stay (CPACK_SHUMEZIMI_SOURCE_FILES,
#    from cmake/PackageFiles.cmake: those git tracks, or those an unpacked
#    source package lists, or those of a tree with neither), and the folders
#    that hold them; its list and its time are written at its top.
#  - The binary packages: the program loses the .comment and .note sections,
#    which name the compiler, as Debian's dh_strip does.
#  - The Debian package: the Debian copyright file and changelog.gz, which a
#    plain install leaves out, take the place of the plain LICENSE in its
#    doc folder.
#  - Times: cpack gives every entry the time SOURCE_DATE_EPOCH when that is
#    set; a zip stores an entry's time as a local date and time, so the
#    packing that follows this script runs in UTC, giving the same zip in
#    every time zone. The order of the members, the owners and the times are
#    made fixed after cpack has packed (cmake/PackagePostBuild.cmake).
cmake_policy(VERSION 3.21)
set(ENV{TZ} UTC)
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

if(CPACK_INSTALLED_DIRECTORIES AND CPACK_SHUMEZIMI_SOURCE_FILES)
  set(tracked ${CPACK_SHUMEZIMI_SOURCE_FILES})
  # The package's own two files at its top, written anew: an unpacked
  # source package packed under a SOURCE_DATE_EPOCH of its own (a
  # distribution's changelog's) says so in its .source-date-epoch.
  list(JOIN tracked "\n" listed)
  file(WRITE ${stage}/.source-files "${listed}\n")
  if(CPACK_SHUMEZIMI_SOURCE_EPOCH)
    file(WRITE ${stage}/.source-date-epoch "${CPACK_SHUMEZIMI_SOURCE_EPOCH}\n")
  endif()
  # The folders that hold tracked files, at any depth.
  set(holding "")
  foreach(file IN LISTS tracked)
    get_filename_component(folder ${file} DIRECTORY)
    while(folder AND NOT folder IN_LIST holding)
      list(APPEND holding ${folder})
      get_filename_component(folder ${folder} DIRECTORY)
    endwhile()
  endforeach()
  # Every other folder goes whole, with what is in it (so that none is left
  # empty), and every other file; a link is removed as the link it is.
  file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE ${stage} ${stage}/*)
  foreach(entry IN LISTS staged)
    if(IS_SYMLINK ${stage}/${entry} OR NOT IS_DIRECTORY ${stage}/${entry})
      if(NOT entry IN_LIST tracked)
        file(REMOVE ${stage}/${entry})
      endif()
    elseif(NOT entry IN_LIST holding)
      file(REMOVE_RECURSE ${stage}/${entry})
    endif()
  endforeach()
elseif(NOT CPACK_INSTALLED_DIRECTORIES AND CPACK_SHUMEZIMI_OBJCOPY)
  file(GLOB_RECURSE programs ${stage}/*/shumezimi ${stage}/*/shumezimi.exe)
  foreach(program IN LISTS programs)
    execute_process(
      COMMAND ${CPACK_SHUMEZIMI_OBJCOPY} --remove-section=.comment --remove-section=.note ${program}
      RESULT_VARIABLE status
      TIMEOUT 60)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "objcopy failed on ${program}")
    endif()
  endforeach()
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE licences ${stage}/LICENSE)
  list(FILTER licences INCLUDE REGEX "/doc/shumezimi/LICENSE$")
  if(NOT licences)
    message(FATAL_ERROR "No doc/shumezimi/LICENSE in the Debian package's tree ${stage}")
  endif()
  foreach(licence IN LISTS licences)
    get_filename_component(doc ${licence} DIRECTORY)
    file(REMOVE ${licence})
    file(COPY ${CPACK_SHUMEZIMI_DEBIAN_DOCS} DESTINATION ${doc})
  endforeach()
endif()

if(CMAKE_HOST_UNIX)
  execute_process(
    COMMAND chmod -R u+rwX,go+rX,go-w ${stage}
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "chmod failed on ${stage}")
  endif()
endif()
