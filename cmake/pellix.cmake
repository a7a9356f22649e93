# House settings for our own targets (not for the libraries we build from source).
function(pellix_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(PELLIX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A test program of GoogleTest cases: pellix_test(NAME SOURCES... LIBS ...)
function(pellix_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  pellix_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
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
