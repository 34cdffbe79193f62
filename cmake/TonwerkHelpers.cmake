# Helpers shared by every folder's CMakeLists.txt. Sources are found by glob so a
# new unit needs no edit of a CMake file; re-run happens by CONFIGURE_DEPENDS.

# tw_folder_library(<target> [SHARED] [DEPS <targets...>] [SUBDIRS <dirs...>])
# Builds every *.cpp directly in the current folder, and in each subfolder
# named by SUBDIRS (the areas of a large folder), into <target>. A subfolder
# that is a target of its own is not named. A folder whose units have not been
# written yet gets an empty translation unit from the build tree, so its
# dependents can already link it.
function(tw_folder_library target)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS;SUBDIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(dir ${ARG_SUBDIRS})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "tw_folder_library(${target}): no subfolder ${dir}")
    endif()
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// ${target} has no units yet.\n")
    endif()
    set(srcs ${empty})
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${srcs})
    # The static libraries a shared one links stay unit by unit even in a
    # unity build, so that it takes in only the units it uses, not whole
    # batches of units whose globals the executables linking both also hold.
    foreach(dep ${ARG_DEPS})
      if(TARGET ${dep})
        get_target_property(dep_type ${dep} TYPE)
        if(dep_type STREQUAL "STATIC_LIBRARY")
          set_target_properties(${dep} PROPERTIES UNITY_BUILD OFF)
        endif()
      endif()
    endforeach()
  else()
    add_library(${target} STATIC ${srcs})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# tw_test_suite(<folder> DEPS <targets...> [TSAN])
# One test executable per top folder: tests/<folder>/**/*.cpp -> <folder>_tests.
# Suites whose name ends in "Threads" also carry the label "tsan"; the
# ThreadSanitizer build runs only those (ctest -L tsan), so there the
# executable is made of the files that hold such suites and the helper files
# (those without a test of their own) only.
set(TW_TEST_TARGETS "" CACHE INTERNAL "")
set(TW_TSAN_TARGETS "" CACHE INTERNAL "")
function(tw_test_suite folder)
  cmake_parse_arguments(ARG "TSAN;GUI" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(TW_SANITIZE STREQUAL "thread")
    if(NOT ARG_TSAN)
      return()
    endif()
    tw_thread_test_sources(srcs ${srcs})
  endif()
  if(NOT srcs)
    return()
  endif()
  set(target ${folder}_tests)
  string(REPLACE "/" "_" target ${target})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE tw_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Test code is mostly GoogleTest's macros: parsed once through one
  # precompiled header that every test target shares, and optimised lightly,
  # it builds in less than half the time. The code under test keeps the
  # build's own optimisation.
  if(TW_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM tw_test_pch)
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  if(NOT TW_SANITIZE STREQUAL "thread")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  endif()
  if(ARG_TSAN)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "*Threads.*:*Threads/*"
      TEST_PREFIX "tsan:" PROPERTIES ENVIRONMENT "${env}" LABELS tsan TIMEOUT 600)
    set(TW_TSAN_TARGETS ${TW_TSAN_TARGETS} ${target} CACHE INTERNAL "")
  endif()
  set(TW_TEST_TARGETS ${TW_TEST_TARGETS} ${target} CACHE INTERNAL "")
endfunction()

# tw_thread_test_sources(<out var> <files...>): the test files that hold a suite
# whose name ends in "Threads", and the helper files that hold no test at all
# (fixtures, shared support). A changed test file re-runs the configuration,
# so a suite moved into or out of a file is seen.
function(tw_thread_test_sources out)
  set(kept)
  foreach(file ${ARGN})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} tests REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\(")
    file(STRINGS ${file} threads REGEX "(TEST(_F|_P)?|TEST_SUITE_P)[ \t]*\\([ \t]*([A-Za-z0-9_]+[ \t]*,[ \t]*)?[A-Za-z0-9_]*Threads[ \t]*,")
    if(threads OR NOT tests)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tw_fuzz_target(<name> DEPS <targets...>): fuzz/<name>.cpp with its seed corpus
# in fuzz/corpus/<name>/.
set(TW_FUZZ_TARGETS "" CACHE INTERNAL "")
function(tw_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set(TW_FUZZ_TARGETS ${TW_FUZZ_TARGETS} fuzz_${name} CACHE INTERNAL "")
endfunction()

# tw_benchmark(<name> DEPS <targets...>): bench/<name>.cpp -> bench_<name>.
function(tw_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# tw_add_plugin(<Name> SOURCES <files...> [DEPS <targets...>] [OUTPUT_DIR <dir>]
#               [OUTPUT_NAME <file name without extension>])
# One plug-in library: a MODULE "<Name>.tfx" (no "lib" prefix) that the program
# loads at run time by file name and binds by entry-point name. Everything is
# built with hidden visibility and linked with -Bsymbolic, and symbols of the
# static libraries it links stay inside, so the library exports its
# TW_PLUGIN_EXPORT entry points only and two private copies of it (or a copy
# and the program) never share a symbol. It lands in build/bin/plugin/, except
# Plexhost, which lives in the program folder itself.
function(tw_add_plugin name)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "tw_add_plugin(${name}): no SOURCES")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    if(name STREQUAL "Plexhost")
      set(ARG_OUTPUT_DIR ${TW_BIN_DIR})
    else()
      set(ARG_OUTPUT_DIR ${TW_BIN_DIR}/plugin)
    endif()
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name})
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".tfx"
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
endfunction()
