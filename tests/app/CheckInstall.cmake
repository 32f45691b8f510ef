# Installs the build into a scratch prefix and checks that the program would
# appear in a desktop's menu and carries what a distribution asks of it:
# binary, desktop entry, metainfo and icons under the application id, the
# manual page in English and in French, the licence and the changelog.
# Run by CTest with -DBUILD_DIR=... -DPREFIX=... -DDATADIR=... -DMANDIR=...
# -DVERSION=... -DAPP_ID=... -DICON_SOURCES=<folder of the padlock pictures>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)

install_into_scratch()

set(share "${PREFIX}/${DATADIR}")
set(desktop "${share}/applications/${APP_ID}.desktop")
set(metainfo "${share}/metainfo/${APP_ID}.metainfo.xml")
set(doc "${share}/doc/tapirel-xp")
set(manpages "${PREFIX}/${MANDIR}/man1/tapirel-xp.1.gz" "${PREFIX}/${MANDIR}/fr/man1/tapirel-xp.1.gz")
require_installed(bin/tapirel-xp "${desktop}" "${metainfo}" ${manpages} "${doc}/copyright" "${doc}/changelog.Debian.gz")

# The entry starts the installed program by name and shows the installed
# icon; on X11, where the window carries no application id, docks match it to
# the entry by its class, the program's file name.
file(STRINGS "${desktop}" entry)
foreach(line "Exec=tapirel-xp" "Icon=${APP_ID}" "Name=Tapirel XP" "Type=Application" "StartupWMClass=tapirel-xp")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
# Its texts are English, as the format expects of the untranslated keys, each
# with its French translation.
foreach(key GenericName Comment Keywords)
  if(NOT entry MATCHES "(^|;)${key}=[^;]" OR NOT entry MATCHES "(^|;)${key}\\[fr\\]=")
    message(FATAL_ERROR "desktop entry lacks ${key}, or ${key}[fr]")
  endif()
endforeach()

# The metainfo names the same id and entry, and the release with its date;
# its summary is English, with a French translation.
file(READ "${metainfo}" text)
foreach(pattern "<id>${APP_ID}</id>" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
                "<release version=\"${VERSION}\" date=\"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\""
                "<summary>[^<]+</summary>" "<summary xml:lang=\"fr\">[^<]+</summary>")
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "metainfo lacks ${pattern}")
  endif()
endforeach()

# Every padlock picture of the sources is installed, under the folder of its
# size; each icon is a PNG of that size: width and height are the two
# big-endian words at bytes 16 to 23 of a PNG.
file(GLOB pictures "${ICON_SOURCES}/padlock-*.png")
set(expected)
foreach(picture IN LISTS pictures)
  if(picture MATCHES "padlock-([0-9]+)\\.png$")
    list(APPEND expected "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT expected)
  message(FATAL_ERROR "no padlock-<size>.png in ${ICON_SOURCES}")
endif()
foreach(size IN LISTS expected)
  if(NOT EXISTS "${share}/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
    message(FATAL_ERROR "no ${size}x${size} icon installed for ${APP_ID}")
  endif()
endforeach()
file(GLOB icons "${share}/icons/hicolor/*/apps/*.png")
foreach(icon IN LISTS icons)
  if(NOT icon MATCHES "/([0-9]+)x([0-9]+)/apps/${APP_ID}\\.png$" OR NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "icon not named after ${APP_ID} in a square size folder: ${icon}")
  endif()
  set(size "${CMAKE_MATCH_1}")
  file(READ "${icon}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${icon} is not a ${size}x${size} PNG (${signature}, ${width}x${height})")
  endif()
endforeach()

# The manual page and the changelog are compressed without a time stamp, so
# that two builds of the same sources give the same files: gzip's magic
# (1f8b), deflate (08), then four bytes of modification time, all zero.
foreach(gz ${manpages} "${doc}/changelog.Debian.gz")
  file(READ "${gz}" header LIMIT 8 HEX)
  if(NOT header MATCHES "^1f8b08..00000000$")
    message(FATAL_ERROR "${gz} is not gzip without a time stamp (${header})")
  endif()
endforeach()

# The licence in the machine-readable form distributions read.
file(STRINGS "${doc}/copyright" copyright LIMIT_COUNT 1)
if(NOT copyright STREQUAL "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
  message(FATAL_ERROR "${doc}/copyright is not in the machine-readable format: ${copyright}")
endif()

# The desktop's own checkers, where the machine has them.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects the desktop entry")
  endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  # Errors and warnings fail; infos are listed in docs/install.md.
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT status EQUAL 0 OR report MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "appstreamcli rejects the metainfo:\n${report}")
  endif()
endif()
