# The one version of the release comes from project(VERSION ...): the version resources of every
# binary, the manifest, the main window's caption, the file names of the release and the
# installer all take it from here.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(TOVREL_VERSION_${part} "${PROJECT_VERSION_${part}}")
  if(TOVREL_VERSION_${part} STREQUAL "")
    set(TOVREL_VERSION_${part} 0)
  endif()
endforeach()
# "1.13": what the caption shows and the release's files are named by.
set(TOVREL_VERSION_SHORT "${TOVREL_VERSION_MAJOR}.${TOVREL_VERSION_MINOR}")
if(NOT TOVREL_VERSION_PATCH EQUAL 0 OR NOT TOVREL_VERSION_TWEAK EQUAL 0)
  string(APPEND TOVREL_VERSION_SHORT ".${TOVREL_VERSION_PATCH}")
endif()
if(NOT TOVREL_VERSION_TWEAK EQUAL 0)
  string(APPEND TOVREL_VERSION_SHORT ".${TOVREL_VERSION_TWEAK}")
endif()
# The main window's caption, "Tovrel Ver1.13"; the installer finds a running Tovrel by it (any
# release's, by the part before the version).
set(TOVREL_MAIN_CAPTION_PREFIX "Tovrel Ver")
set(TOVREL_MAIN_CAPTION "${TOVREL_MAIN_CAPTION_PREFIX}${TOVREL_VERSION_SHORT}")
# "1.13.0.0": the four parts of a version resource.
set(TOVREL_VERSION_FULL
    "${TOVREL_VERSION_MAJOR}.${TOVREL_VERSION_MINOR}.${TOVREL_VERSION_PATCH}.${TOVREL_VERSION_TWEAK}")

# Pellquin.dll keeps the version it has always shown to the programs that load it.
set(PELLQUIN_VERSION 1.0.0.1)
string(REPLACE "." "," PELLQUIN_VERSION_BINARY "${PELLQUIN_VERSION}")

set(TOVREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/TovrelVersion.h.in ${TOVREL_GENERATED_DIR}/TovrelVersion.h @ONLY)

# <name>.manifest in the generated folder, where the program's resource script finds it: the
# release's version, and asInvoker.
function(tovrel_program_manifest name)
  set(TOVREL_MANIFEST_NAME ${name})
  configure_file(${CMAKE_SOURCE_DIR}/platform/Program.manifest.in
                 ${TOVREL_GENERATED_DIR}/${name}.manifest @ONLY)
endfunction()
