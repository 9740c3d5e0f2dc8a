# What ships: the version resource of every binary of the package, and the list of
# binaries that scripts/package gathers. Included once all targets exist.

set(WP_PRODUCT_NAME "Wallpaper module")
set(WP_COMPANY "The Wallpaper module team")
set(WP_COPYRIGHT "Copyright (C) 2026 The Wallpaper module team")
set(WP_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

set(WP_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${WP_RELEASE_DIR}/wp_version.h @ONLY)
add_library(wp_version INTERFACE)
target_include_directories(wp_version INTERFACE ${WP_RELEASE_DIR})

# The file name that TARGET is linked to, e.g. q32Base.dll.
function(wp_target_file_name target out)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(${out} "${name}${CMAKE_EXECUTABLE_SUFFIX}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_SHARED_LIBRARY_PREFIX}${name}${CMAKE_SHARED_LIBRARY_SUFFIX}" PARENT_SCOPE)
  endif()
endfunction()

# Ships TARGET in the package FOLDERS, with a VERSIONINFO resource made from version.rc.in
# with DESCRIPTION. The resource is a script of its own, so that the module's wallpaper.rc
# stays the home of its dialogs and strings.
set(WP_MANIFEST "version ${PROJECT_VERSION}\n")
macro(wp_ship target folders description)
  wp_target_file_name(${target} WP_VERSION_FILE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(WP_VERSION_FILETYPE VFT_APP)
  else()
    set(WP_VERSION_FILETYPE VFT_DLL)
  endif()
  get_filename_component(WP_VERSION_INTERNAL ${WP_VERSION_FILE} NAME_WE)
  set(WP_VERSION_DESCRIPTION "${description}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in
    ${WP_RELEASE_DIR}/${target}_version.rc @ONLY)
  target_sources(${target} PRIVATE ${WP_RELEASE_DIR}/${target}_version.rc)
  foreach(folder ${folders})
    string(APPEND WP_MANIFEST "${folder} ${WP_VERSION_FILE}\n")
  endforeach()
endmacro()

# The reference host gets its own copy of the module, so that it runs where it is unpacked.
wp_ship(wallpaper "plugin;reference-host" "Wallpaper plug-in module")
wp_ship(wphost reference-host "Reference host of the wallpaper module")
wp_ship(q32base reference-host "Stand-in of the host's image buffer library, for the reference host")
wp_ship(q32file reference-host "Stand-in of the host's file format library, for the reference host")
wp_ship(q32comm reference-host "Stand-in of the host's common services, for the reference host")
wp_ship(q32cfg reference-host "Stand-in of the host's configuration library, for the reference host")
wp_ship(commonui reference-host "Stand-in of the host's control library, for the reference host")

# One line per packaged file: its folder in the package and its name under bin/.
file(WRITE ${WP_RELEASE_DIR}/manifest.txt "${WP_MANIFEST}")
