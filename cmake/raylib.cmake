# raylib: the system's own (5.5 or newer) when there is one, else Debian's source
# package unpacked under third_party/ by scripts/setup, built here as a shared
# library so the client and every applet plugin share one raylib.
pkg_check_modules(RAYLIB IMPORTED_TARGET raylib>=5.5)
if(RAYLIB_FOUND)
  add_library(raylib ALIAS PkgConfig::RAYLIB)
else()
  file(GLOB raylib_src LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/third_party/raylib-*)
  list(FILTER raylib_src EXCLUDE REGEX "\\.(tar|dsc|gz|xz)")
  if(NOT raylib_src)
    message(FATAL_ERROR "raylib not found: run scripts/setup first")
  endif()
  list(GET raylib_src 0 raylib_src)
  set(PLATFORM RGFW CACHE STRING "" FORCE)
  set(BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(CUSTOMIZE_BUILD OFF CACHE BOOL "" FORCE)
  set(saved_shared ${BUILD_SHARED_LIBS})
  set(BUILD_SHARED_LIBS ON)
  add_subdirectory(${raylib_src} ${CMAKE_BINARY_DIR}/third_party/raylib EXCLUDE_FROM_ALL SYSTEM)
  set(BUILD_SHARED_LIBS ${saved_shared})
  set_target_properties(raylib PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  # Export RGFW's own functions too: the client waits on RGFW's X11 display for events.
  # Exported, RGFW's monitor functions are kept and need XRandR.
  target_compile_definitions(raylib PRIVATE RGFW_EXPORT)
  find_package(X11 REQUIRED)
  target_link_libraries(raylib PRIVATE X11::Xrandr)
endif()
