# kv_layer(NAME [DIR dir] [RECURSE] [DEPS lib...]): a static library kv_NAME
# from every .cpp file in DIR (default: the current source directory), and
# with RECURSE in its sub-folders too.
function(kv_layer name)
  cmake_parse_arguments(KV "RECURSE" "DIR" "DEPS" ${ARGN})
  if(NOT KV_DIR)
    set(KV_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(KV_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${KV_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${KV_DIR}/*.cpp)
  endif()
  if(sources)
    add_library(kv_${name} STATIC ${sources})
    target_include_directories(kv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(kv_${name} PUBLIC ${KV_DEPS})
  else()
    add_library(kv_${name} INTERFACE)
    target_include_directories(kv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(kv_${name} INTERFACE ${KV_DEPS})
  endif()
endfunction()

# kv_tests(NAME [SYSTEM_LEAKS] [BUILT_FILES] [DEPS lib...]): one GoogleTest
# binary test_NAME from every .cpp in tests/NAME, registered with CTest test
# by test.
# SYSTEM_LEAKS: the tests drive system libraries (SDL, the X server's GL)
# whose own leaks would fail a sanitizer build; leak checking is off for them.
# BUILT_FILES: the tests read the files of kvbuild's steps, made once by the
# fixture built_files into KV_BUILT_FILES_DIR (named to them in the environment).
function(kv_tests name)
  cmake_parse_arguments(KV "SYSTEM_LEAKS;BUILT_FILES" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${KV_DEPS} kv_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(environment "")
  set(variables "")
  if(KV_SANITIZE AND KV_SYSTEM_LEAKS)
    list(APPEND variables "ASAN_OPTIONS=detect_leaks=0")
  endif()
  if(KV_BUILT_FILES)
    list(APPEND variables "KV_BUILT_FILES=${KV_BUILT_FILES_DIR}")
    list(APPEND environment FIXTURES_REQUIRED built_files)
  endif()
  if(variables)
    list(APPEND environment ENVIRONMENT "${variables}")
  endif()
  # Parameterised tests are named by their name generators (or index), never
  # by a dump of the parameter's bytes, which changes from build to build.
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES NO_PRETTY_TYPES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 300 ${environment})
endfunction()
