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

# An applet plugin: pellix_applet(NAME SOURCES ... RULES module.cpp ... LIBS ...)
# builds resources/applets/NAME/NAME.so with its rules version: the SHA-256 of the
# sources of its rules modules, computed at build time.
function(pellix_applet name)
  cmake_parse_arguments(A "" "" "SOURCES;RULES;LIBS" ${ARGN})
  set(version_h ${CMAKE_CURRENT_BINARY_DIR}/rules_version.h)
  set(rules_files)
  foreach(f ${A_RULES})
    list(APPEND rules_files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${version_h}
    COMMAND ${CMAKE_COMMAND} -DOUT=${version_h} "-DFILES=${rules_files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/rules_version.cmake
    DEPENDS ${rules_files} ${PROJECT_SOURCE_DIR}/cmake/rules_version.cmake
    COMMENT "Rules version of ${name}"
    VERBATIM)
  add_library(${name}_applet MODULE ${A_SOURCES} ${version_h})
  pellix_target_defaults(${name}_applet)
  target_include_directories(${name}_applet PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name}_applet PRIVATE pellix_platform ${A_LIBS})
  set_target_properties(${name}_applet PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/resources/applets/${name})
endfunction()
