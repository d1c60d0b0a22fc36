# Host (Linux) tree: the portable core against the fake platform.
# The fake's SHA-256 and ECDSA come from OpenSSL; only this test build links it.
find_package(OpenSSL REQUIRED)
file(GLOB ARVENHAL_FAKE_SOURCES CONFIGURE_DEPENDS platform/fake/*.cpp)
add_library(arvenhal_platform STATIC ${ARVENHAL_FAKE_SOURCES} ${ARVENHAL_PLATFORM_PORTABLE_SOURCES})
target_include_directories(arvenhal_platform PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_options(arvenhal_platform PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(arvenhal_platform PRIVATE OpenSSL::Crypto)
target_link_libraries(arvenhal_core PUBLIC arvenhal_platform Threads::Threads)

enable_testing()
find_package(GTest REQUIRED)

# The tests of the platform's portable units (platform/*_test.cpp) run here too;
# the backends' own (platform/win32/, platform/fake/) are not among them.
file(GLOB ARVENHAL_PLATFORM_TESTS CONFIGURE_DEPENDS platform/*_test.cpp)
add_executable(host_tests ${ARVENHAL_CORE_TESTS} ${ARVENHAL_PLATFORM_TESTS})
target_compile_options(host_tests PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(host_tests PRIVATE arvenhal_core GTest::gtest GTest::gtest_main)
target_link_libraries(host_tests PRIVATE arvenhal_sdk)
# Tests read the key pairs and fixtures under tests/ from the source tree.
target_compile_definitions(host_tests PRIVATE ARVENHAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# GoogleTest's headers cost each test unit more to compile than most tests
# do: parsed once for the target, they take a third off its build (146 s to
# 100 s in the host tree). Through a precompiled header GCC 12 no longer
# treats them as system headers and reports its known false positives in
# std::string's copies; the sanitizer trees check the tests' bounds at run
# time instead.
target_precompile_headers(host_tests PRIVATE <gtest/gtest.h> <string> <vector>)
target_compile_options(host_tests PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
include(GoogleTest)
gtest_discover_tests(host_tests DISCOVERY_TIMEOUT 60)

# Build-setting test: configures the win64 tree with test keys and others, to
# see that a launcher that could ship never trusts a test key unasked. It
# builds nothing of this tree, so the sanitizer trees leave it to the host's.
find_program(MINGW_CXX_PROGRAM x86_64-w64-mingw32-g++-posix)
if(MINGW_CXX_PROGRAM AND NOT ARVENHAL_SANITIZE AND NOT ARVENHAL_TSAN)
    add_test(NAME release_signing_key COMMAND bash "${CMAKE_SOURCE_DIR}/tests/build/release_key_test.sh")
endif()

if(EXISTS "${CMAKE_SOURCE_DIR}/tools/publish/CMakeLists.txt")
    add_subdirectory(tools/publish)
endif()

# Benchmarks print figures; they are built here and run by hand or by the
# scripts under scripts/, never as pass/fail tests.
file(GLOB ARVENHAL_BENCHES CONFIGURE_DEPENDS core/*_bench.cpp update/*_bench.cpp render/*_bench.cpp)
find_package(benchmark QUIET)
if(benchmark_FOUND AND ARVENHAL_BENCHES)
    foreach(src ${ARVENHAL_BENCHES})
        get_filename_component(name "${src}" NAME_WE)
        add_executable(${name} "${src}")
        target_link_libraries(${name} PRIVATE arvenhal_core benchmark::benchmark)
    endforeach()
endif()

if(ARVENHAL_FUZZ)
    file(GLOB ARVENHAL_FUZZERS CONFIGURE_DEPENDS core/*_fuzz.cpp update/*_fuzz.cpp settings/*_fuzz.cpp render/*_fuzz.cpp
        sdk/*_fuzz.cpp)
    add_custom_target(fuzzers)
    foreach(src ${ARVENHAL_FUZZERS})
        get_filename_component(name "${src}" NAME_WE)
        add_executable(${name} "${src}")
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE arvenhal_core arvenhal_sdk)
        add_dependencies(fuzzers ${name})
    endforeach()
endif()

# The include rules of the rooms (docs/architecture.md), checked on every
# test run: a Windows header in portable code or an include against the
# rules fails, naming the line.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME include_layers
         COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tools/checks/check_layers.py" "${CMAKE_SOURCE_DIR}")
