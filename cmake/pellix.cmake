# House settings for our own targets (not for the libraries we build from source).
function(pellix_target_defaults target)
  pellix_target_flags(${target})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    pellix_pch(${target} lib)
  endif()
endfunction()

# The compile and link flags of pellix_target_defaults.
function(pellix_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PELLIX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Precompiled headers: the JSON library (value.h, in most of our files) and GoogleTest.
# A precompiled header is taken only by compiles with the same flags, so there is one per
# kind of target, built once by a holder target and reused by every target of that kind:
# lib (our libraries), plugin (libraries with hidden symbols) and test. Each is over
# 100 MB, and pays back about a second of every compile that takes it.
# The libraries take one only when built without optimisation: at -O2, GCC 12 warns
# from inside libstdc++ when its headers come from a precompiled header (false
# -Warray-bounds alarms it keeps quiet in a system header).
# pellix_pch(TARGET KIND)
set(PELLIX_PCH_HEADERS <nlohmann/json.hpp> <functional> <map> <memory> <optional> <string>
  <string_view> <vector>)
function(pellix_pch target kind)
  if(NOT PELLIX_PCH)
    return()
  endif()
  if(NOT kind STREQUAL "test" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  set(holder pellix_pch_${kind})
  if(NOT TARGET ${holder})
    set(anchor ${PROJECT_SOURCE_DIR}/cmake/pch_holder.cpp)
    if(kind STREQUAL "test")
      add_executable(${holder} ${anchor})
      pellix_test_flags(${holder})
      target_link_libraries(${holder} PRIVATE nlohmann_json::nlohmann_json GTest::gtest
        GTest::gtest_main GTest::gmock)
      target_precompile_headers(${holder} PRIVATE ${PELLIX_PCH_HEADERS} <gtest/gtest.h>
        <gmock/gmock.h>)
    else()
      add_library(${holder} STATIC ${anchor})
      pellix_target_flags(${holder})
      if(kind STREQUAL "plugin")
        set_target_properties(${holder} PROPERTIES CXX_VISIBILITY_PRESET hidden
          VISIBILITY_INLINES_HIDDEN ON)
      endif()
      target_link_libraries(${holder} PRIVATE nlohmann_json::nlohmann_json)
      target_precompile_headers(${holder} PRIVATE ${PELLIX_PCH_HEADERS})
    endif()
  endif()
  # Set as a property, not through target_precompile_headers, so a later call can move
  # a target to another kind (pellix_plugin_hidden does).
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${holder})
  add_dependencies(${target} ${holder})
endfunction()

# A test program of GoogleTest cases: pellix_test(NAME SOURCES... LIBS ...)
function(pellix_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  pellix_test_flags(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  pellix_pch(${name} test)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
                       "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# The header of a rules version at OUT: the SHA-256 of the FILES named (in this folder),
# computed at build time. pellix_rules_version(OUT COMMENT FILES...)
function(pellix_rules_version out comment)
  set(files)
  foreach(f ${ARGN})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/rules_version.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/rules_version.cmake
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# The flags of a test program. Its own code is built without optimisation (-Og) in the
# optimised build too: the code under test keeps the build's flags, and a test body
# optimised at -O2 costs about twice the compile time for nothing it tests.
function(pellix_test_flags target)
  pellix_target_defaults(${target})
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()

# An applet plugin: pellix_applet(NAME SOURCES ... RULES module.cpp ... LIBS ...)
# builds resources/applets/NAME/NAME.so with its rules version: the SHA-256 of the
# sources of its rules modules, computed at build time.
function(pellix_applet name)
  cmake_parse_arguments(A "" "" "SOURCES;RULES;LIBS" ${ARGN})
  set(version_h ${CMAKE_CURRENT_BINARY_DIR}/rules_version.h)
  pellix_rules_version(${version_h} "Rules version of ${name}" ${A_RULES})
  add_library(${name}_applet MODULE ${A_SOURCES} ${version_h})
  pellix_target_defaults(${name}_applet)
  target_include_directories(${name}_applet PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name}_applet PRIVATE pellix_platform ${A_LIBS})
  set_target_properties(${name}_applet PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/resources/applets/${name})
  pellix_plugin_hidden(${name}_applet)
endfunction()

# Only the entry point leaves a plugin, so a reloaded copy never binds to the old one's
# code: the plugin and the applet's own libraries in it are built with hidden visibility.
# pellix_plugin_hidden(TARGETS...)
function(pellix_plugin_hidden)
  foreach(t ${ARGN})
    set_target_properties(${t} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(reuse)  # it took our libraries' precompiled header, built with visible symbols
      pellix_pch(${t} plugin)
    endif()
  endforeach()
endfunction()

# A game's player on the simulated air: pellix_air_player(NAME SOURCES ... RULES ... LIBS ...)
# builds the static library NAME_bot on pellix_room_opponent. It carries the rules version
# the applet is built with (from the same RULES), so it accepts the applet's invitations.
function(pellix_air_player name)
  cmake_parse_arguments(P "" "" "SOURCES;RULES;LIBS" ${ARGN})
  set(version_h ${CMAKE_CURRENT_BINARY_DIR}/bot/rules_version.h)
  pellix_rules_version(${version_h} "Rules version of the ${name} player" ${P_RULES})
  add_library(${name}_bot STATIC ${P_SOURCES} ${version_h})
  pellix_target_defaults(${name}_bot)
  target_include_directories(${name}_bot PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/bot)
  target_link_libraries(${name}_bot PUBLIC ${P_LIBS} pellix_room_opponent)
endfunction()
