# Installs the Windows build into a scratch folder and checks that it is a
# program folder that starts on a Windows without Qt or MinGW: the program,
# the plugins Qt loads by name, Qt's French texts, the licences, and every
# Qt or compiler-runtime DLL that any file there imports.
# Run by CTest with -DBUILD_DIR=... -DPREFIX=... -DOBJDUMP=<the cross objdump>
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)

install_into_scratch()
require_installed(tapirel-xp.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll
                  styles/qwindowsvistastyle.dll imageformats/qjpeg.dll translations/qtbase_fr.qm
                  licenses/Tapirel-XP-LICENSE.txt licenses/Qt/LGPL-3.0-only.txt licenses/Qt/QT-SOURCE.txt
                  licenses/Qt/THIRD-PARTY-NOTICES.txt licenses/MinGW/MinGW-GCC-runtime.txt
                  licenses/MinGW/MinGW-w64-winpthreads.txt)

# The notice names the Debian source Qt was built from, with its revision.
file(READ "${PREFIX}/licenses/Qt/QT-SOURCE.txt" notice)
if(NOT notice MATCHES "qt6-base source package, version 6\\.[0-9]+\\.[0-9]+\\+dfsg-[0-9]+")
  message(FATAL_ERROR "QT-SOURCE.txt does not name the Debian source and its revision")
endif()

# Nothing the files import from Qt or the compiler's runtime is missing:
# Windows looks for such a DLL in the program's folder, and only there.
file(GLOB_RECURSE binaries "${PREFIX}/*.exe" "${PREFIX}/*.dll")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" name "${import}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(lower MATCHES "^(qt6|libstdc|libgcc|libwinpthread)" AND NOT EXISTS "${PREFIX}/${name}")
      message(FATAL_ERROR "${binary} imports ${name}, which is not in the folder")
    endif()
  endforeach()
endforeach()
