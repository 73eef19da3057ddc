# ziri_fuzz(<name> SOURCES <files...> LIBRARIES <targets...>): a libFuzzer
# target that runs for about 20 s under ctest. g++ has no -fsanitize=fuzzer
# and clang 14 cannot compile libstdc++ 12's <expected>, so SOURCES are built
# with gcc's trace-pc hook under ASan/UBSan, counted by
# tests/teanc/fuzz/acoperire.c into 8-bit counters that libFuzzer reads.
# Seeds come from fuzz/seminte/<name> next to the caller, when it exists.
# Without the libFuzzer runtime the test fails under CI and is reported as
# skipped elsewhere (ziri_test_cu_unelte).
find_file(ziri_libfuzzer libclang_rt.fuzzer-x86_64.a
  PATHS /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux /usr/lib/clang/14/lib/linux
  NO_DEFAULT_PATH)

function(ziri_fuzz nume)
  cmake_parse_arguments(F "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT ziri_libfuzzer OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Not built: a tool that never exists, so the run reports why.
    ziri_test_cu_unelte(NAME ${nume} UNELTE "g++-and-libclang-rt-14-dev(reconfigure)" COMMAND false)
    return()
  endif()
  set(acoperire ${CMAKE_SOURCE_DIR}/tests/teanc/fuzz/acoperire.c)
  set(steaguri -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fsanitize-coverage=trace-pc,trace-cmp -fno-omit-frame-pointer)
  add_executable(${nume} ${F_SOURCES} ${acoperire})
  target_include_directories(${nume} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${nume} PRIVATE ${steaguri})
  set_source_files_properties(${acoperire} TARGET_DIRECTORY ${nume}
    PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-pc,trace-cmp")
  target_link_options(${nume} PRIVATE -fsanitize=address,undefined -Wl,--allow-multiple-definition)
  target_link_libraries(${nume} PRIVATE ${ziri_libfuzzer} ${F_LIBRARIES})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${nume}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(seminte ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seminte/${nume})
  if(NOT EXISTS ${seminte})
    set(seminte "")
  endif()
  add_test(NAME ${nume}
    COMMAND ${nume} -max_total_time=20 -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10
            -print_final_stats=1 ${corpus} ${seminte})
  set_tests_properties(${nume} PROPERTIES TIMEOUT 120)
endfunction()
