# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# Run by cpack on the packages it made, before it copies them out
# (CPACK_POST_BUILD_SCRIPTS): packs each again, so that its bytes depend on
# its files alone and not on the filesystem, umask, user or time zone of the
# machine that made it. cpack adds an archive's members in the order the
# filesystem lists the staged folder (another on ext4 than on tmpfs), and its
# Debian package's Installed-Size counts each folder by the size its
# filesystem gives it. Here:
#  - a .tar.gz: unpacked and packed again by GNU tar, members in name order,
#    owned by 0:0 with no names, modes u+rwX,go+rX,go-w, then gzip -9n;
#  - a .zip: unpacked and zipped again by Info-ZIP's zip, files in name order
#    (no folder entries, as cpack's), without the extra fields that carry the
#    builder's uid and gid (-X); its times are local times, and this runs in
#    UTC (TZ is set below);
#  - the .deb: unpacked with dpkg-deb -R, Installed-Size counted from the
#    files as dpkg-gencontrol counts it (each regular file and link by its
#    size in KiB, rounded up; every other entry, folders and "./" too, 1),
#    and built again with dpkg-deb, which adds the files in name order, owned
#    by root.
# Every entry gets the time SOURCE_DATE_EPOCH where that is set (in a zip,
# rounded down to an even second, as a zip keeps its times), every entry of
# the source package otherwise the time its .source-date-epoch says; else
# the times cpack gave them stay.
cmake_policy(VERSION 3.21)
if(NOT CMAKE_HOST_UNIX)
  return()
endif()
set(ENV{TZ} UTC)
set(ENV{LC_ALL} C)
# The source package's time where SOURCE_DATE_EPOCH is not set: the one
# its .source-date-epoch says (cmake/PackageFiles.cmake).
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch AND CPACK_INSTALLED_DIRECTORIES)
  set(epoch "${CPACK_SHUMEZIMI_SOURCE_EPOCH}")
endif()

# Runs the command given; any failure stops cpack, naming WHAT.
function(shumezimi_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Repacking: ${what} failed (${status}): ${errors}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  set(scratch ${package}.repack)
  set(tree ${scratch}/tree)
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${tree})
  if(name MATCHES "\\.tar\\.gz$")
    shumezimi_run("unpacking ${name}" tar -xzf ${package} -C ${tree})
    shumezimi_run("setting the modes in ${name}" chmod -R u+rwX,go+rX,go-w ${tree})
    file(GLOB top RELATIVE ${tree} ${tree}/*)
    set(time "")
    if(epoch)
      set(time --mtime=@${epoch})
    endif()
    shumezimi_run("packing ${name}" tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
      --mode=u+rwX,go+rX,go-w ${time} -C ${tree} -cf ${scratch}/packed.tar -- ${top})
    execute_process(COMMAND gzip -9n -c ${scratch}/packed.tar OUTPUT_FILE ${package}
      RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Repacking: gzip failed on ${name}")
    endif()
  elseif(name MATCHES "\\.zip$")
    find_program(SHUMEZIMI_ZIP zip)
    if(NOT SHUMEZIMI_ZIP)
      message(FATAL_ERROR "Repacking ${name} needs Info-ZIP's zip (package zip)")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${tree})
    shumezimi_run("setting the modes in ${name}" chmod -R u+rwX,go+rX,go-w ${tree})
    file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/*)
    list(SORT files)
    if(epoch)
      math(EXPR even "${epoch} - ${epoch} % 2")
      list(TRANSFORM files PREPEND ${tree}/ OUTPUT_VARIABLE paths)
      shumezimi_run("setting the times in ${name}" touch -h -d @${even} -- ${paths})
    endif()
    list(JOIN files "\n" listed)
    file(WRITE ${scratch}/files.txt "${listed}\n")
    file(REMOVE ${package})
    execute_process(COMMAND ${SHUMEZIMI_ZIP} -X -D -q -9 ${package} -@
      INPUT_FILE ${scratch}/files.txt WORKING_DIRECTORY ${tree} RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Repacking: zip failed on ${name}")
    endif()
  elseif(name MATCHES "\\.deb$")
    set(root ${tree}/root)
    shumezimi_run("unpacking ${name}" dpkg-deb -R ${package} ${root})
    shumezimi_run("setting the modes in ${name}" chmod -R u+rwX,go+rX,go-w ${root})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    set(size 1)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^DEBIAN(/|$)")
      elseif(IS_SYMLINK ${root}/${entry})
        file(READ_SYMLINK ${root}/${entry} target)
        string(LENGTH "${target}" bytes)
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
      elseif(IS_DIRECTORY ${root}/${entry})
        math(EXPR size "${size} + 1")
      else()
        file(SIZE ${root}/${entry} bytes)
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(READ ${root}/DEBIAN/control control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
    file(WRITE ${root}/DEBIAN/control "${control}")
    file(REMOVE ${package})
    shumezimi_run("building ${name}" dpkg-deb --root-owner-group -Zgzip -z9 --build ${root} ${package})
  endif()
  file(REMOVE_RECURSE ${scratch})
endforeach()
