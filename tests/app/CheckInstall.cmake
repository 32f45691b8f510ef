# Installs the build into a scratch prefix and checks that the program would
# appear in a desktop's menu: binary, desktop entry, metainfo and icons.
# Run by CTest with -DBUILD_DIR=... -DPREFIX=... -DDATADIR=... -DVERSION=...
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(share "${PREFIX}/${DATADIR}")
foreach(path "${PREFIX}/bin/tapirel-xp" "${share}/applications/tapirel-xp.desktop"
             "${share}/metainfo/tapirel-xp.metainfo.xml")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The entry starts the installed program by name and shows the installed icon.
file(STRINGS "${share}/applications/tapirel-xp.desktop" entry)
foreach(line "Exec=tapirel-xp" "Icon=tapirel-xp" "Name=Tapirel XP" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()

file(READ "${share}/metainfo/tapirel-xp.metainfo.xml" metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\" date=\"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\"")
  message(FATAL_ERROR "metainfo does not name release ${VERSION}")
endif()

# Each icon is a PNG of the size of the folder it is in: width and height
# are the two big-endian words at bytes 16 to 23 of a PNG.
foreach(size 32 48 256)
  set(icon "${share}/icons/hicolor/${size}x${size}/apps/tapirel-xp.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "not installed: ${icon}")
  endif()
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

# The desktop's own checkers, where the machine has them.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${share}/applications/tapirel-xp.desktop"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects the desktop entry")
  endif()
endif()
