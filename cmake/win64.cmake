# win64 tree: the launcher exe and the Windows-side tests, fully static so
# that no MinGW runtime DLL has to sit beside them.
enable_language(RC)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)

# What the window needs before it shows, bound as the program loads.
set(ARVENHAL_WIN32_LIBS kernel32 user32 gdi32 shlwapi advapi32 ws2_32 comctl32)

# The rest is bound at its first call (delay-loaded): GDI+ and COM, WinHTTP,
# the signature and hashing libraries and the shell, with what they load in
# turn, cost the first window about a fifth of its time under Wine when they
# came with the program. A delay-import library is made from each import
# library of the toolchain, naming every function it exports.
set(ARVENHAL_DELAYED_DLLS gdiplus ole32 winhttp wintrust bcrypt shell32)
get_filename_component(arvenhal_tool_prefix "${CMAKE_C_COMPILER}" NAME)
string(REGEX REPLACE "gcc.*$" "" arvenhal_tool_prefix "${arvenhal_tool_prefix}")
find_program(ARVENHAL_DLLTOOL NAMES ${arvenhal_tool_prefix}dlltool REQUIRED)
find_program(ARVENHAL_NM NAMES ${arvenhal_tool_prefix}nm REQUIRED)
set(arvenhal_delayed_dir "${CMAKE_BINARY_DIR}/delayed")
file(MAKE_DIRECTORY "${arvenhal_delayed_dir}")
foreach(dll IN LISTS ARVENHAL_DELAYED_DLLS)
    find_library(ARVENHAL_IMPORT_${dll} NAMES lib${dll}.a REQUIRED)
    set(delayed "${arvenhal_delayed_dir}/lib${dll}_delayed.a")
    if(NOT EXISTS "${delayed}" OR "${ARVENHAL_IMPORT_${dll}}" IS_NEWER_THAN "${delayed}")
        execute_process(COMMAND "${ARVENHAL_NM}" -g --defined-only "${ARVENHAL_IMPORT_${dll}}"
                        OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "__imp_[A-Za-z0-9_]+" imports "${symbols}")
        list(TRANSFORM imports REPLACE "^__imp_" "")
        list(REMOVE_DUPLICATES imports)
        list(JOIN imports "\n" exports)
        file(WRITE "${arvenhal_delayed_dir}/${dll}.def" "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
        execute_process(COMMAND "${ARVENHAL_DLLTOOL}" --input-def "${arvenhal_delayed_dir}/${dll}.def"
                                --dllname ${dll}.dll --output-delaylib "${delayed}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND ARVENHAL_WIN32_LIBS "${delayed}")
endforeach()
list(APPEND ARVENHAL_WIN32_LIBS delayimp)

file(GLOB ARVENHAL_WIN32_SOURCES CONFIGURE_DEPENDS platform/win32/*.cpp)
list(FILTER ARVENHAL_WIN32_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(arvenhal_platform STATIC ${ARVENHAL_WIN32_SOURCES} ${ARVENHAL_PLATFORM_PORTABLE_SOURCES})
target_include_directories(arvenhal_platform PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
target_compile_options(arvenhal_platform PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(arvenhal_platform PUBLIC ${ARVENHAL_WIN32_LIBS})
target_link_libraries(arvenhal_core PUBLIC arvenhal_platform Threads::Threads)

# The launcher's icon, generated from its source description at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ARVENHAL_ICON "${CMAKE_BINARY_DIR}/generated/launcher.ico")
add_custom_command(OUTPUT "${ARVENHAL_ICON}"
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/resources/make_icon.py" "${ARVENHAL_ICON}"
    DEPENDS "${CMAKE_SOURCE_DIR}/resources/make_icon.py"
    COMMENT "Rendering the launcher icon")
set_source_files_properties(resources/launcher.rc PROPERTIES
    OBJECT_DEPENDS "${ARVENHAL_ICON};${CMAKE_SOURCE_DIR}/resources/launcher.manifest")

add_executable(ArvenhalLauncher WIN32 app/main_win32.cpp resources/launcher.rc)
target_include_directories(ArvenhalLauncher PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_compile_options(ArvenhalLauncher PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(ArvenhalLauncher PRIVATE arvenhal_core)
target_link_options(ArvenhalLauncher PRIVATE -municode -s)
set_target_properties(ArvenhalLauncher PROPERTIES RC_FLAGS "-I${CMAKE_BINARY_DIR}/generated")

# GoogleTest built from Debian's sources with the cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

file(GLOB ARVENHAL_WIN32_TESTS CONFIGURE_DEPENDS platform/win32/*_test.cpp)
add_executable(win_tests ${ARVENHAL_WIN32_TESTS})
target_compile_options(win_tests PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(win_tests PRIVATE arvenhal_core gtest gtest_main)
# The tests read signed fixtures from the source tree (through Wine's Z: drive).
target_compile_definitions(win_tests PRIVATE ARVENHAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A console or GUI program of the win64 tree beside the launcher:
# arvenhal_program(NAME [WIN32] [CORE] SOURCES...), CORE linking the portable
# core and the Win32 platform.
function(arvenhal_program name)
    cmake_parse_arguments(PROGRAM "WIN32;CORE" "" "" ${ARGN})
    if(PROGRAM_WIN32)
        add_executable(${name} WIN32 ${PROGRAM_UNPARSED_ARGUMENTS})
    else()
        add_executable(${name} ${PROGRAM_UNPARSED_ARGUMENTS})
    endif()
    target_compile_options(${name} PRIVATE ${ARVENHAL_WARNINGS})
    target_link_options(${name} PRIVATE -municode)
    if(PROGRAM_CORE)
        target_link_libraries(${name} PRIVATE arvenhal_core)
    endif()
endfunction()

# The stand-in game of the end-to-end tests.
arvenhal_program(fake_game WIN32 tests/e2e/fake_game_win32.cpp)
# Frames rendered to PNG for chosen states, with pixel checks and a frame benchmark.
arvenhal_program(snapshot CORE tools/snapshot/snapshot_win32.cpp)
include(${CMAKE_SOURCE_DIR}/resources/assets.cmake)
include(${CMAKE_SOURCE_DIR}/platform/win32/canvas.cmake)
# A helper of the end-to-end tests: holds a file open without delete sharing.
arvenhal_program(hold_file tests/e2e/hold_file_win32.cpp)
# The update engine's figures without the window (the up-to-date check,
# full-check hashing, downloads with and without the flush); run by
# scripts/bench_update.sh.
arvenhal_program(update_bench CORE tools/bench/update_bench_win32.cpp)
# The floor the small-files benchmark prints beside the launcher: the least a
# correct installer of the same files does, against WinHTTP and CNG alone.
arvenhal_program(minimal_installer tools/bench/minimal_installer_win32.c)
target_link_libraries(minimal_installer PRIVATE winhttp bcrypt)

# The launch SDK's named objects, checked for real under Wine.
add_executable(sdk_win_tests sdk/arvenhal_launch_win32_test.cpp)
target_compile_options(sdk_win_tests PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(sdk_win_tests PRIVATE arvenhal_sdk gtest gtest_main)
# The stand-in game client, anti-cheat bootstrapper and setup program, and their tests.
include(${CMAKE_SOURCE_DIR}/tests/standins/standins.cmake)
include(${CMAKE_SOURCE_DIR}/installer/installer.cmake)
