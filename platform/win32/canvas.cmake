# Windows-side programs of the canvas, for the win64 tree (included from
# cmake/win64.cmake). The GDI+ backend itself (platform/win32/canvas_win32.cpp,
# canvas_captures_win32.cpp, canvas_glows_win32.cpp, canvas_text_win32.cpp,
# and the portable platform/frame_diff.cpp and platform/glow_sprites.cpp) is
# already part of arvenhal_platform, and its tests are part of win_tests.
#
# canvas_demo draws a sheet of every canvas primitive, with no window, at UI
# scale 1.0 and 1.5 into the PNG files named on its command line:
#   wine build/win64/canvas_demo.exe sheet-1.0.png sheet-1.5.png
# It uses the launcher's fonts from launcher-res\ beside it when present.
arvenhal_program(canvas_demo CORE tools/snapshot/primitives_win32.cpp)
