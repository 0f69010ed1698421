# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
# GCC 12 reports out-of-bounds and overlapping copies inside libstdc++ at -O2
# and -O3 that cannot happen (GCC bugs 107852, 106199 and 105329): a
# four-byte vector that grows by insert, or a std::string concatenation, is
# enough to trigger them. Bounds are checked where it
# matters at run time instead: the sanitizer build and the fuzzers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()
if(FIRMCAST_WERROR)
  add_compile_options(-Werror)
endif()
if(FIRMCAST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# firmcast_add_gtest(<name> SOURCES ... LIBS ... [NETNS] [LABELS ...])
# Builds one GoogleTest program and registers it with CTest. NETNS runs it
# inside a private network namespace where only loopback exists, and the
# program itself refuses to run anywhere else.
find_package(GTest QUIET)
function(firmcast_add_gtest name)
  cmake_parse_arguments(T "NETNS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(T_NETNS)
    # Refuses to run where any interface but loopback is up.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/loopback_only_guard.cpp)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/netns-run $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    ENVIRONMENT "FIRMCAST_BUILD_DIR=${PROJECT_BINARY_DIR};FIRMCAST_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
find_package(Threads REQUIRED)
