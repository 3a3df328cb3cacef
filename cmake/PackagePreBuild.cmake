# SPDX-License-Identifier: BSD-2-Clause
# Run by cpack on the staged tree, after it is filled and before it is packed
# (CPACK_PRE_BUILD_SCRIPTS), for every package.
#  - Modes: folders 0755, files 0644 or 0755, whatever the umask of whoever
#    built or cloned the tree.
#  - The source package: only the files git tracks stay.
#  - The binary packages: the program loses the .comment and .note sections,
#    which name the compiler, as Debian's dh_strip does.
#  - Times: cpack gives every entry the time SOURCE_DATE_EPOCH when that is
#    set; a zip stores an entry's time as a local date and time, so the
#    packing that follows this script runs in UTC, giving the same zip in
#    every time zone.
cmake_policy(VERSION 3.21)
set(ENV{TZ} UTC)
set(stage ${CPACK_TEMPORARY_INSTALL_DIRECTORY})

if(CPACK_INSTALLED_DIRECTORIES AND CPACK_SHUMEZIMI_GIT AND EXISTS ${CPACK_SHUMEZIMI_SOURCE_DIR}/.git)
  execute_process(
    COMMAND ${CPACK_SHUMEZIMI_GIT} -C ${CPACK_SHUMEZIMI_SOURCE_DIR} -c core.quotePath=false ls-files
    OUTPUT_VARIABLE tracked
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${CPACK_SHUMEZIMI_SOURCE_DIR}")
  endif()
  string(REGEX REPLACE "\n$" "" tracked "${tracked}")
  string(REPLACE "\n" ";" tracked "${tracked}")
  file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE ${stage} ${stage}/*)
  foreach(file IN LISTS staged)
    if(NOT file IN_LIST tracked)
      file(REMOVE ${stage}/${file})
    endif()
  endforeach()
  # Folders left empty by that go too (deepest first).
  file(GLOB_RECURSE folders LIST_DIRECTORIES true ${stage}/*)
  list(SORT folders ORDER DESCENDING)
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${folder})
      file(GLOB entries ${folder}/*)
      file(GLOB hidden ${folder}/.*)
      if(NOT entries AND NOT hidden)
        file(REMOVE ${folder})
      endif()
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

if(CMAKE_HOST_UNIX)
  execute_process(
    COMMAND chmod -R u+rwX,go+rX,go-w ${stage}
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "chmod failed on ${stage}")
  endif()
endif()
