# Helpers every folder uses, so that adding a source file needs no edit of a shared list.

# Every target includes our headers by their path from the source root
# ("engine/core/x.h"); which folder may include which is checked by tests/layering.
function(kfv_source_root_includes name scope)
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
endfunction()

# kfv_engine_library(NAME [LIBS ...]): static library from every .cpp in the calling
# folder, linking exactly LIBS (its own layer's dependencies, lower layers only).
function(kfv_engine_library name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  kfv_source_root_includes(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# kfv_test_folder(NAME [LIBS ...]): one GoogleTest program of every .cpp in the calling
# folder; LIBS is the folder's own layer (and whatever reference libraries it needs).
function(kfv_test_folder name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  kfv_source_root_includes(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KFV_CORPUS_DIR="${KFV_CORPUS_DIR}"
    KFV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KFV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KFV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing the tests starts the program: under the sanitizers on a loaded
    # machine that can take longer than the default five seconds.
    DISCOVERY_TIMEOUT 300
    # One variable only: a list here would be split into further property names.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kfv_fuzzer(NAME SOURCE [LIBS ...]): a libFuzzer program.
function(kfv_fuzzer name source)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  kfv_source_root_includes(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# kfv_bench(NAME SOURCES... [LIBS ...]): a Google Benchmark program.
function(kfv_bench name)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  kfv_source_root_includes(${name} PRIVATE)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE KFV_CORPUS_DIR="${KFV_CORPUS_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
