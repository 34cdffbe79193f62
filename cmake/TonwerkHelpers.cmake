# Helpers shared by every folder's CMakeLists.txt. Sources are found by glob so a
# new unit needs no edit of a CMake file; re-run happens by CONFIGURE_DEPENDS.

# Unity builds (TW_UNITY, on by default): a target's C++ units under the source
# tree are compiled in batches of TW_UNITY_BATCH, each batch one generated file
# that includes its units by their path below the source tree ("core/x.cpp").
# Those files read the same in every clone, so a compiler cache shared by
# clones serves them (the build's own unity files would name each clone's
# absolute paths). Every configuration makes the same batches of a target, so
# the normal build already sees two units of one batch defining one name.
# tw_unity_sources(<target> <out var> <sources...>): the sources to build.
function(tw_unity_sources target out)
  set(units)
  set(rest)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    string(FIND "${abs}/" "${CMAKE_BINARY_DIR}/" in_build)
    if(TW_UNITY AND abs MATCHES "\\.(cpp|cc)$" AND NOT rel MATCHES "^\\.\\./" AND NOT in_build EQUAL 0)
      list(APPEND units ${rel})
    else()
      list(APPEND rest ${src})
    endif()
  endforeach()
  list(LENGTH units count)
  if(count LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  list(SORT units)
  set(batches)
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(rel ${units})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL TW_UNITY_BATCH)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      list(APPEND batches ${file})
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
    list(APPEND batches ${file})
  endif()
  set(${out} ${batches} ${rest} PARENT_SCOPE)
endfunction()

# tw_folder_library(<target> [SHARED] [NO_TOP] [DEPS <targets...>] [SUBDIRS <dirs...>]
#                   [EXCLUDE <units...>] [UNITS <units...>])
# Builds every *.cpp directly in the current folder (not with NO_TOP), and in
# each subfolder named by SUBDIRS (the areas of a large folder), into <target>.
# A subfolder that is a target of its own is not named. A folder split into
# two targets by layer names, relative to the folder, the units of a named
# subfolder that the other target holds (EXCLUDE) and the single units it
# takes from a subfolder it does not name (UNITS). A folder whose units have
# not been written yet gets an empty translation unit from the build tree, so
# its dependents can already link it.
function(tw_folder_library target)
  cmake_parse_arguments(ARG "SHARED;NO_TOP" "" "DEPS;SUBDIRS;EXCLUDE;UNITS" ${ARGN})
  set(globs)
  if(NOT ARG_NO_TOP)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  foreach(dir ${ARG_SUBDIRS})
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "tw_folder_library(${target}): no subfolder ${dir}")
    endif()
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  endforeach()
  set(srcs)
  if(globs)
    file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  endif()
  foreach(unit ${ARG_EXCLUDE} ${ARG_UNITS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${unit})
      message(FATAL_ERROR "tw_folder_library(${target}): no unit ${unit}")
    endif()
  endforeach()
  foreach(unit ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${unit})
  endforeach()
  foreach(unit ${ARG_UNITS})
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${unit})
  endforeach()
  if(NOT srcs)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// ${target} has no units yet.\n")
    endif()
    set(srcs ${empty})
  endif()
  tw_unity_sources(${target} built ${srcs})
  if(ARG_SHARED)
    add_library(${target} SHARED ${built})
    # The static libraries a shared one links stay unit by unit even in a
    # unity build, so that it takes in only the units it uses, not whole
    # batches of units whose globals the executables linking both also hold.
    foreach(dep ${ARG_DEPS})
      if(TARGET ${dep})
        get_target_property(units ${dep} TW_UNITS)
        if(units)
          set_property(TARGET ${dep} PROPERTY SOURCES ${units})
        endif()
      endif()
    endforeach()
  else()
    add_library(${target} STATIC ${built})
    set_property(TARGET ${target} PROPERTY TW_UNITS ${srcs})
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
  tw_unity_sources(${target} srcs ${srcs})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE tw_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Test code is mostly GoogleTest's macros: parsed once through one
  # precompiled header that every test target shares, and optimised lightly,
  # it builds in less than half the time. The code under test keeps the
  # build's own optimisation.
  if(TW_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM tw_test_pch)
  else()
    target_compile_options(${target} PRIVATE -include tests/support/build_paths.h)
  endif()
  tw_test_code_options(${target})
  set(env "QT_QPA_PLATFORM=offscreen")
  # The tests that start a JACK server take turns through ctest's resource
  # lock: one server runs on the machine at a time, and a test that waited
  # for its turn inside its own process would hold a job doing nothing. Whole
  # suites, and single tests of suites that mostly need no server. Under
  # ctest, TW_JACK_TURN tells the server (tests/support/jack_server.cpp) that
  # its test is one of these; a test missing here cannot start one.
  set(jack_tests AsioAssignments.* AsioDialogTest.* AsioHostJack.* AsioHostStuck.* AsioHostWide.*
      AsioMidiTimingJack.* AsioPlaybackJack.* AudioDeviceThreads.* MidiJack.* MixAgreementJack.* ProgramJack.* QuorvaneBridge.*
      QuorvaneBridgeWide.* RtAudioPlaybackJack.* RtAudioWaveJack.* RtMidiJack.* WaveDeviceNamesJack.*
      AudioTrackDeviceNames.* TrackPropertyDeviceNames.* AudioMixer.AMasterShowsItsOutputDevicesJapaneseName
      RecordDialog.TheInputListShowsAJapaneseDeviceNameAsItIs)
  list(JOIN jack_tests ":" jack_filter)
  if(NOT TW_SANITIZE STREQUAL "thread")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${jack_filter}"
      PROPERTIES ENVIRONMENT "${env}" ENVIRONMENT_MODIFICATION TW_JACK_TURN=set:ctest TIMEOUT 300 RESOURCE_LOCK jack_server)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${jack_filter}"
      PROPERTIES ENVIRONMENT "${env}" ENVIRONMENT_MODIFICATION TW_JACK_TURN=set:none TIMEOUT 300)
  endif()
  if(ARG_TSAN)
    # The thread suites, the JACK ones among them with the lock as well.
    set(jack_threads ${jack_tests})
    list(FILTER jack_threads INCLUDE REGEX "Threads[./]")
    list(JOIN jack_threads ":" jack_threads)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "*Threads.*:*Threads/*-${jack_threads}"
      TEST_PREFIX "tsan:" PROPERTIES ENVIRONMENT "${env}" ENVIRONMENT_MODIFICATION TW_JACK_TURN=set:none LABELS tsan TIMEOUT 600)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${jack_threads}"
      TEST_PREFIX "tsan:" PROPERTIES ENVIRONMENT "${env}" ENVIRONMENT_MODIFICATION TW_JACK_TURN=set:ctest LABELS tsan TIMEOUT 600
      RESOURCE_LOCK jack_server)
    set(TW_TSAN_TARGETS ${TW_TSAN_TARGETS} ${target} CACHE INTERNAL "")
  endif()
  set(TW_TEST_TARGETS ${TW_TEST_TARGETS} ${target} CACHE INTERNAL "")
endfunction()

# tw_test_code_options(<target>): how test code is compiled. In a Release build
# it is optimised lightly (-O1). In the sanitizer builds it is not optimised:
# instrumenting GoogleTest's large test bodies costs three times as long at
# -O1, while the code under test keeps the tree's own -O1 and every check; and
# test code carries no coverage counters, which only the fuzz targets read.
function(tw_test_code_options target)
  if(NOT TW_SANITIZE STREQUAL "")
    target_compile_options(${target} PRIVATE -O0)
    if(TW_FUZZ)
      target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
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
  # A plug-in of the program folder (not a test's): the whole-program tests
  # run the program with every one of them.
  string(FIND "${ARG_OUTPUT_DIR}/" "${TW_BIN_DIR}/" in_bin)
  if(in_bin EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY TW_PROGRAM_PLUGINS ${name})
  endif()
  tw_unity_sources(${name} srcs ${ARG_SOURCES})
  add_library(${name} MODULE ${srcs})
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
