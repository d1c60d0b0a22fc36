# The launcher's resource folder and the demo patch notes (win64 tree).
#
#   ${CMAKE_BINARY_DIR}/launcher-res/     what goes beside the exe as launcher-res\:
#       PTSans-Regular.ttf, PTSans-Bold.ttf, Quattrocento-Bold.ttf   (resources/fonts/fetch_fonts.sh)
#       bg.jpg, logo.png, ic_globe.png, ic_globe_hover.png,
#       ic_discord.png, ic_discord_hover.png, ic_epic.png            (resources/art/render_art.sh)
#   ${CMAKE_BINARY_DIR}/demo-patchnotes/  a demo game folder's patchnotes\:
#       en.txt, fr.txt, de.txt (resources/demo/patchnotes), banner.jpg (rendered)
#
# Target: launcher_res, part of ALL. The fonts are fetched once from the npm
# registry (pinned versions and SHA-256 digests, tarballs cached in
# ${CMAKE_BINARY_DIR}/font-cache); the pictures are rendered from the SVG
# sources. Each step reruns only when its script or its sources change.
# Build-time tools: bash, npm, python3, sha256sum, rsvg-convert, ImageMagick.

set(ARVENHAL_RES_DIR "${CMAKE_BINARY_DIR}/launcher-res")
set(ARVENHAL_DEMO_NOTES_DIR "${CMAKE_BINARY_DIR}/demo-patchnotes")
set(ARVENHAL_RES_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
find_program(ARVENHAL_BASH bash REQUIRED)

# Fonts. The script leaves fonts that already match their digests untouched,
# so the outputs are touched afterwards to mark the step done.
set(ARVENHAL_RES_FONTS
    "${ARVENHAL_RES_DIR}/PTSans-Regular.ttf"
    "${ARVENHAL_RES_DIR}/PTSans-Bold.ttf"
    "${ARVENHAL_RES_DIR}/Quattrocento-Bold.ttf")
add_custom_command(OUTPUT ${ARVENHAL_RES_FONTS}
    COMMAND "${ARVENHAL_BASH}" "${ARVENHAL_RES_SOURCE_DIR}/fonts/fetch_fonts.sh"
            "${ARVENHAL_RES_DIR}" "${CMAKE_BINARY_DIR}/font-cache"
    COMMAND "${CMAKE_COMMAND}" -E touch_nocreate ${ARVENHAL_RES_FONTS}
    DEPENDS "${ARVENHAL_RES_SOURCE_DIR}/fonts/fetch_fonts.sh"
    COMMENT "Fetching the launcher fonts"
    VERBATIM)

# Pictures, and the demo banner with them.
set(ARVENHAL_ART_SOURCES
    "${ARVENHAL_RES_SOURCE_DIR}/art/render_art.sh"
    "${ARVENHAL_RES_SOURCE_DIR}/art/bg.svg"
    "${ARVENHAL_RES_SOURCE_DIR}/art/logo.svg"
    "${ARVENHAL_RES_SOURCE_DIR}/art/ic_globe.svg"
    "${ARVENHAL_RES_SOURCE_DIR}/art/ic_discord.svg"
    "${ARVENHAL_RES_SOURCE_DIR}/art/ic_epic.svg"
    "${ARVENHAL_RES_SOURCE_DIR}/art/banner.svg")
set(ARVENHAL_RES_PICTURES
    "${ARVENHAL_RES_DIR}/bg.jpg"
    "${ARVENHAL_RES_DIR}/logo.png"
    "${ARVENHAL_RES_DIR}/ic_globe.png"
    "${ARVENHAL_RES_DIR}/ic_globe_hover.png"
    "${ARVENHAL_RES_DIR}/ic_discord.png"
    "${ARVENHAL_RES_DIR}/ic_discord_hover.png"
    "${ARVENHAL_RES_DIR}/ic_epic.png"
    "${ARVENHAL_DEMO_NOTES_DIR}/banner.jpg")
add_custom_command(OUTPUT ${ARVENHAL_RES_PICTURES}
    COMMAND "${ARVENHAL_BASH}" "${ARVENHAL_RES_SOURCE_DIR}/art/render_art.sh"
            "${ARVENHAL_RES_DIR}" "${ARVENHAL_DEMO_NOTES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E touch_nocreate ${ARVENHAL_RES_PICTURES}
    DEPENDS ${ARVENHAL_ART_SOURCES}
    COMMENT "Rendering the launcher pictures"
    VERBATIM)

# Demo patch notes.
set(ARVENHAL_DEMO_NOTES_SOURCES
    "${ARVENHAL_RES_SOURCE_DIR}/demo/patchnotes/en.txt"
    "${ARVENHAL_RES_SOURCE_DIR}/demo/patchnotes/fr.txt"
    "${ARVENHAL_RES_SOURCE_DIR}/demo/patchnotes/de.txt")
set(ARVENHAL_DEMO_NOTES
    "${ARVENHAL_DEMO_NOTES_DIR}/en.txt"
    "${ARVENHAL_DEMO_NOTES_DIR}/fr.txt"
    "${ARVENHAL_DEMO_NOTES_DIR}/de.txt")
add_custom_command(OUTPUT ${ARVENHAL_DEMO_NOTES}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARVENHAL_DEMO_NOTES_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${ARVENHAL_DEMO_NOTES_SOURCES} "${ARVENHAL_DEMO_NOTES_DIR}"
    DEPENDS ${ARVENHAL_DEMO_NOTES_SOURCES}
    COMMENT "Copying the demo patch notes"
    VERBATIM)

add_custom_target(launcher_res ALL
    DEPENDS ${ARVENHAL_RES_FONTS} ${ARVENHAL_RES_PICTURES} ${ARVENHAL_DEMO_NOTES})
