# Stand-ins of the game client, the anti-cheat bootstrapper and its service
# setup program, for the end-to-end tests and the demo (never shipped). They
# are laid out like a game folder under build/win64/standins/:
#   Arvenhal.exe  start_protected_game.exe  EasyAntiCheat/EasyAntiCheat_EOS_Setup.exe
# standins_tests.exe (beside win_tests.exe) runs them for real under Wine.
set(ARVENHAL_STANDINS_DIR "${CMAKE_BINARY_DIR}/standins")

add_library(standin_support STATIC tests/standins/standin_logic.cpp tests/standins/standin_win32.cpp)
target_include_directories(standin_support PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_options(standin_support PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(standin_support PUBLIC kernel32 user32 gdi32 advapi32 shell32)

arvenhal_program(standin_game WIN32 tests/standins/game_win32.cpp)
target_link_libraries(standin_game PRIVATE standin_support arvenhal_sdk)
set_target_properties(standin_game PROPERTIES OUTPUT_NAME Arvenhal RUNTIME_OUTPUT_DIRECTORY "${ARVENHAL_STANDINS_DIR}")

arvenhal_program(standin_bootstrapper WIN32 tests/standins/bootstrapper_win32.cpp)
target_link_libraries(standin_bootstrapper PRIVATE standin_support)
set_target_properties(standin_bootstrapper PROPERTIES OUTPUT_NAME start_protected_game
    RUNTIME_OUTPUT_DIRECTORY "${ARVENHAL_STANDINS_DIR}")

arvenhal_program(standin_eac_setup WIN32 tests/standins/eac_setup_win32.cpp)
target_link_libraries(standin_eac_setup PRIVATE standin_support)
set_target_properties(standin_eac_setup PROPERTIES OUTPUT_NAME EasyAntiCheat_EOS_Setup
    RUNTIME_OUTPUT_DIRECTORY "${ARVENHAL_STANDINS_DIR}/EasyAntiCheat")

add_custom_target(standins DEPENDS standin_game standin_bootstrapper standin_eac_setup)

add_executable(standins_tests tests/standins/standins_win32_test.cpp tests/standins/standin_logic_test.cpp)
target_compile_options(standins_tests PRIVATE ${ARVENHAL_WARNINGS})
target_link_libraries(standins_tests PRIVATE standin_support arvenhal_sdk gtest gtest_main)
add_dependencies(standins_tests standins)
