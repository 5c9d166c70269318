# Every library of the tree is made of the .cpp files of its folder (RECURSE: and of its
# subfolders), so that adding a file needs no edit here. A folder without sources yet gives no target.
function(kovra_folder_library name dir)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;OPTIONS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_OPTIONS)
    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  endif()
endfunction()

# Keeps only the names of targets that exist, so a library can list folders that are still empty.
function(kovra_existing out)
  set(result)
  foreach(t ${ARGN})
    if(TARGET ${t} OR t MATCHES "::" OR t MATCHES "^-")
      list(APPEND result ${t})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One GoogleTest program per test folder: tests/a/b/*_test.cpp becomes test_a_b.
# TEST_FILTER (a --gtest_filter pattern) leaves tests out of the discovered ones.
function(kovra_folder_tests dir)
  cmake_parse_arguments(ARG "" "TEST_FILTER" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "_tsan_test\\.cpp$")
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" name "test_${rel}")
  kovra_existing(deps ${ARG_DEPS})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kovra_test_support ${deps} GTest::gtest GTest::gmock)
  # A folder's own label replaces "unit": a discovered test takes one label through its generated
  # script, which would split a list of them.
  set(labels unit)
  if(ARG_LABELS)
    set(labels ${ARG_LABELS})
  endif()
  if(NOT ARG_TEST_FILTER)
    set(ARG_TEST_FILTER "*")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    TEST_FILTER "${ARG_TEST_FILTER}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()

# Race tests (files named *_tsan_test.cpp) go into a program of their own, labelled "tsan", so that
# the ThreadSanitizer build runs just them.
function(kovra_folder_tsan_tests dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_tsan_test.cpp)
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" name "tsan_${rel}")
  kovra_existing(deps ${ARG_DEPS})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kovra_test_support ${deps} GTest::gtest GTest::gmock)
  if(NOT ARG_TEST_FILTER)
    set(ARG_TEST_FILTER "*")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    TEST_FILTER "${ARG_TEST_FILTER}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "tsan" TIMEOUT 600)
  add_dependencies(kovra_tsan_tests ${name})
endfunction()
