# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: 2026 The shumezimi authors
# What `cmake --install` puts where.
#  - Linux and the like: the program in bin/ (the Debian package's build sets
#    CMAKE_INSTALL_BINDIR=games), the manual page gzipped in share/man/man6/,
#    and LICENSE in share/doc/shumezimi/ (SHUMEZIMI_LICENSE_DIR); the desktop's menu entry in share/applications/,
#    the software centres' entry in share/metainfo/, and the icon in the
#    hicolor theme of share/icons/.
#  - Windows: one flat folder, the exe beside LICENSE.txt, README.txt and
#    THIRD-PARTY-NOTICES.txt, all with CR LF line ends for Notepad; it becomes
#    the zip.
if(WIN32)
  # Makes one of the zip's texts from its template, without the template's
  # own licence and copyright lines, which are for the source and not for
  # the reader. The line ends become CR LF after the @VARIABLES@ are filled
  # in, since some hold lines of their own; the file is written only when it
  # changes.
  function(shumezimi_zip_text template output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
    file(READ ${template} text)
    # The template's own SPDX lines stay out of the zip's text (reuse is
    # told that this line names no licence of this file's).
    # REUSE-IgnoreStart
    string(REGEX REPLACE "^(SPDX-[A-Za-z-]+: [^\n]*\n)+" "" text "${text}")
    # REUSE-IgnoreEnd
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "\n" "\r\n" text "${text}")
    set(old_text "")
    if(EXISTS ${output})
      file(READ ${output} old_text)
    endif()
    if(NOT old_text STREQUAL text)
      file(WRITE ${output} "${text}")
    endif()
  endfunction()

  # README.txt names the project's home address, on a line of its own in
  # each language, where the build has one.
  set(zip_homepage_sq "")
  set(zip_homepage_en "")
  if(PROJECT_HOMEPAGE_URL)
    set(zip_homepage_sq "\nFaqja e projektit:\n    ${PROJECT_HOMEPAGE_URL}")
    set(zip_homepage_en "\nThe project's home:\n    ${PROJECT_HOMEPAGE_URL}")
  endif()
  install(TARGETS shumezimi RUNTIME DESTINATION .)
  configure_file(LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
  shumezimi_zip_text(${PROJECT_SOURCE_DIR}/cmake/windows/zip-README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
  shumezimi_zip_text(${PROJECT_SOURCE_DIR}/cmake/windows/zip-THIRD-PARTY-NOTICES.txt.in
    ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt
    ${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS shumezimi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The copyright file in Debian's machine-readable format, made from LICENSE:
# its text from "Redistribution" on, each line indented, empty ones as " .".
file(READ LICENSE licence)
string(REGEX REPLACE "^.*\n(Redistribution)" "\\1" licence_terms "${licence}")
string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms "${licence_terms}")
# Its Source field says where the source is published, when that is set.
set(SHUMEZIMI_SOURCE_URL "" CACHE STRING
  "Where the source is published (an address), for the Debian copyright file's Source field")
if(SHUMEZIMI_SOURCE_URL)
  set(copyright_source "Source: ${SHUMEZIMI_SOURCE_URL}\n")
else()
  set(copyright_source "")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PROJECT_NAME}\n"
  "${copyright_source}"
  "\n"
  "Files: *\n"
  "Copyright: 2026 The shumezimi authors\n"
  "License: BSD-2-Clause\n"
  "\n"
  "License: BSD-2-Clause\n"
  " ${licence_terms}\n")

# The manual page names the paths an install puts files in, so it is made
# for each install, under the prefix that install is given, by
# cmake/InstallManual.cmake; the build's own shumezimi.6 names those of the
# prefix configured, for the tests that read it. The changelog is gzipped
# without name or time stamp in the gzip header (-n), so that two builds
# give the same bytes.
set(SHUMEZIMI_MANUAL_DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
configure_file(man/shumezimi.6.in ${CMAKE_CURRENT_BINARY_DIR}/shumezimi.6 @ONLY)
configure_file(cmake/debian-changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog COPYONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT changelog.gz
  COMMAND ${GZIP} -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Compressing the changelog")
add_custom_target(documentation ALL DEPENDS changelog.gz)
# Made with the program, so that building the program alone
# (`--target shumezimi`) is enough to pack it: cpack's Debian package takes
# changelog.gz.
add_dependencies(shumezimi documentation)

install(CODE "
  set(shumezimi_manual_template [[${PROJECT_SOURCE_DIR}/man/shumezimi.6.in]])
  set(shumezimi_manual_mandir [[${CMAKE_INSTALL_MANDIR}]])
  set(shumezimi_manual_datadir [[${CMAKE_INSTALL_DATADIR}]])
  set(shumezimi_manual_gzip [[${GZIP}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/InstallManual.cmake]])")
# The Debian package's copyright file and changelog.gz are made above but
# not installed: cpack puts them in its doc folder in place of LICENSE
# (cmake/PackagePreBuild.cmake), so that a plain install, or a
# distribution's own package, holds nothing of Debian's. Where LICENSE goes
# is the packager's choice: Fedora's %license and Arch take it from
# share/licenses/shumezimi.
# A folder given on the command line without its type, as the README's
# lines give it, stays as given: set(CACHE PATH) would take a relative one
# as below the folder cmake runs in, and make it absolute.
get_property(shumezimi_license_dir_type CACHE SHUMEZIMI_LICENSE_DIR PROPERTY TYPE)
if(shumezimi_license_dir_type STREQUAL "UNINITIALIZED")
  set_property(CACHE SHUMEZIMI_LICENSE_DIR PROPERTY TYPE PATH)
endif()
set(SHUMEZIMI_LICENSE_DIR ${CMAKE_INSTALL_DOCDIR} CACHE PATH
  "Where LICENSE is installed, below the prefix unless absolute (share/licenses/shumezimi for Fedora and Arch)")
install(FILES LICENSE DESTINATION ${SHUMEZIMI_LICENSE_DIR})

# The menu entry names the program without its folder, which the desktop finds
# on the PATH (/usr/games is on it for Debian's desktop sessions), so that the
# entry stays right wherever the tree is installed or unpacked. The icon: the
# SVG, and each PNG that cmake/icon/make-icons.sh made, by the size in its name.
install(FILES cmake/shumezimi.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The software centres' entry (AppStream metainfo): its id is the desktop
# entry's name, its release the changelog's newest entry with that entry's
# day. Where the project has a home address (HOMEPAGE_URL), that is its
# homepage, and its screenshots are the README's two, docs/screenshot.png and
# docs/screenshot-phone.png, as the home serves the tree's files below it;
# each with its size in pixels, read from its PNG header.
set(metainfo_id ${PROJECT_NAME})
file(STRINGS cmake/debian-changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT changelog_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "cmake/debian-changelog's newest entry has no date: ${changelog_trailer}")
endif()
# Writes the number in VAR with two digits, as a date's month and day are.
function(shumezimi_two_digits var)
  if(${var} LESS 10)
    set(${var} 0${${var}} PARENT_SCOPE)
  endif()
endfunction()
set(release_day ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
list(FIND months ${CMAKE_MATCH_2} release_month)
if(release_month LESS 0)
  message(FATAL_ERROR "cmake/debian-changelog's newest entry has an unknown month: ${changelog_trailer}")
endif()
math(EXPR release_month "${release_month} + 1")
shumezimi_two_digits(release_month)
shumezimi_two_digits(release_day)
set(metainfo_release_date ${release_year}-${release_month}-${release_day})
set(metainfo_home "")
if(PROJECT_HOMEPAGE_URL)
  string(REPLACE "&" "&amp;" homepage "${PROJECT_HOMEPAGE_URL}")
  string(REPLACE "<" "&lt;" homepage "${homepage}")
  string(REGEX REPLACE "/+$" "" home_folder "${homepage}")
  string(APPEND metainfo_home "\n  <url type=\"homepage\">${homepage}</url>\n  <screenshots>")
  # Each screenshot: its file in docs/, the kind, and its caption in English
  # and Albanian.
  foreach(shot IN ITEMS
      "screenshot|default|The drill in a web page, after a finished attempt|Ushtrimi ne nje faqe interneti, pas nje prove te mbaruar"
      "screenshot-phone|extra|The drill on a phone, with the page's keypad|Ushtrimi ne nje telefon, me tastieren e faqes")
    string(REPLACE "|" ";" shot "${shot}")
    list(GET shot 0 shot_file)
    list(GET shot 1 shot_type)
    list(GET shot 2 shot_caption)
    list(GET shot 3 shot_caption_sq)
    # A PNG's width and height are the big-endian numbers at bytes 16 to 23.
    file(READ docs/${shot_file}.png shot_size OFFSET 16 LIMIT 8 HEX)
    string(SUBSTRING "${shot_size}" 0 8 shot_width)
    string(SUBSTRING "${shot_size}" 8 8 shot_height)
    math(EXPR shot_width "0x${shot_width}")
    math(EXPR shot_height "0x${shot_height}")
    string(APPEND metainfo_home "
    <screenshot type=\"${shot_type}\">
      <caption>${shot_caption}</caption>
      <caption xml:lang=\"sq\">${shot_caption_sq}</caption>
      <image type=\"source\" width=\"${shot_width}\" height=\"${shot_height}\">${home_folder}/docs/${shot_file}.png</image>
    </screenshot>")
  endforeach()
  string(APPEND metainfo_home "\n  </screenshots>")
endif()
configure_file(cmake/shumezimi.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/${metainfo_id}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${metainfo_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES cmake/icon/shumezimi.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
file(GLOB icon_bitmaps RELATIVE ${PROJECT_SOURCE_DIR}/cmake/icon ${PROJECT_SOURCE_DIR}/cmake/icon/shumezimi-*.png)
foreach(bitmap IN LISTS icon_bitmaps)
  string(REGEX REPLACE "^shumezimi-([0-9]+)\\.png$" "\\1" size ${bitmap})
  install(FILES cmake/icon/${bitmap} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME shumezimi.png)
endforeach()
