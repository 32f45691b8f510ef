# The Windows resource script of the program file: its icon, its version
# record (from the one project() version) and its application manifest.
# Include where a target needs it; the RC language must be enabled (the
# top-level CMakeLists.txt does on Windows).
# Per folder: each that includes it gets the variables below.
include_guard(DIRECTORY)

set(TAPIREL_RC_ICON "${PROJECT_SOURCE_DIR}/resources/icons/padlock.ico")
set(TAPIREL_RC_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/tapirel-xp.manifest")
set(TAPIREL_RC_TITLE "${TAPIREL_APPLICATION_TITLE}")
# The fixed record has four 16-bit numbers; the program's version has three,
# the fourth (build) is 0.
set(TAPIREL_RC_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
# The version text is major, dot, minor in two digits: 1.0 gives "1.00".
if(PROJECT_VERSION_MINOR LESS 10)
  set(TAPIREL_RC_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
  set(TAPIREL_RC_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()
set(TAPIREL_RC_SCRIPT "${PROJECT_BINARY_DIR}/generated/tapirel-xp.rc")
configure_file("${PROJECT_SOURCE_DIR}/packaging/tapirel-xp.rc.in" "${TAPIREL_RC_SCRIPT}" @ONLY)

# Links the icon, the version record and the manifest into `target`, an executable.
function(tapirel_windows_resource target)
  target_sources(${target} PRIVATE "${TAPIREL_RC_SCRIPT}")
  # The resource compiler reads the icon and the manifest, CMake does not
  # see them: a change to either must rebuild the resource all the same.
  set_property(SOURCE "${TAPIREL_RC_SCRIPT}" TARGET_DIRECTORY ${target}
               APPEND PROPERTY OBJECT_DEPENDS "${TAPIREL_RC_ICON}" "${TAPIREL_RC_MANIFEST}")
endfunction()
