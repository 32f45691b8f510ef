# The layer rule where linking cannot say it: which folder's files may not
# include which. Run at every build (the `layer_includes` target) over the
# source tree, and by the `layer_includes_check` test over a tree made to
# break it.
#   cmake -DROOT=<source tree> -P CheckLayerIncludes.cmake
# Fails with one line per include that breaks a rule.
#
# - A backend (app/platform) serves every subsystem and knows none: what it
#   needs of one comes through its seam, or lives in app/core.
# - The window-free core (app/core) sees no window, no backend and no Qt.
# - The window toolkit (app/toolkit) is the windows' own, not a subsystem's,
#   and sees the backends only through the seams.
set(subsystems "about/|calculator/|datetime/|tools/|app/Form1")
set(rule_folders app/platform app/core app/toolkit)
set(rule_app/platform "^(${subsystems}|app/toolkit/)")
set(rule_app/core "^(${subsystems}|app/toolkit/|app/platform/|Q[A-Za-z]*$|Qt[A-Za-z]*/)")
set(rule_app/toolkit "^(${subsystems}|app/platform/)")

if(NOT ROOT)
  message(FATAL_ERROR "ROOT, the source tree to check, is not set")
endif()
set(broken "")
set(checked 0)
foreach(folder IN LISTS rule_folders)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      if(header MATCHES "${rule_${folder}}")
        string(APPEND broken "  ${file} includes ${header}, which ${folder}/ may not see\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "The layers' include rule is broken:\n${broken}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "No file under ${ROOT}/app to check: nothing was checked")
endif()
