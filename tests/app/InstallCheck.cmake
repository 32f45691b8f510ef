# What both install checks do first (CheckInstall.cmake on Linux,
# CheckWindowsInstall.cmake for the Windows build): install the build into a
# scratch folder, then require each file the platform's users get.
# Included by them; they run under CTest with -DBUILD_DIR=... -DPREFIX=...

# `cmake --install` of BUILD_DIR into PREFIX, emptied first.
function(install_into_scratch)
  file(REMOVE_RECURSE "${PREFIX}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
  endif()
endfunction()

# Fails on the first of the paths given (absolute, or relative to PREFIX)
# that was not installed.
function(require_installed)
  foreach(path IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${PREFIX}/${path}")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
endfunction()
