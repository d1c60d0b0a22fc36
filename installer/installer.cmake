# The players' installer (win64 tree): ${CMAKE_BINARY_DIR}/ArvenhalSetup.exe,
# made by NSIS's makensis (Debian package nsis) from installer/arvenhal.nsi,
# the built ArvenhalLauncher.exe, everything under launcher-res/ and the
# launcher's icon.
#
# Target: installer, not part of ALL: cmake --build build/win64 --target installer
# Setting: ARVENHAL_INSTALLER_CONFIG, a launcher.cfg the installer places
# beside the launcher (its update URL); empty by default, when the launcher's
# built-in update URL holds.
#
# Without makensis the rest of the tree configures and builds as ever; only
# the target installer fails, saying what is missing.

set(ARVENHAL_INSTALLER_CONFIG "" CACHE FILEPATH
    "launcher.cfg that the installer places beside the launcher (empty: the built-in update URL)")
set(ARVENHAL_INSTALLER "${CMAKE_BINARY_DIR}/ArvenhalSetup.exe")
find_program(ARVENHAL_MAKENSIS makensis)

if(NOT ARVENHAL_MAKENSIS)
    message(WARNING "makensis not found: the target installer cannot build ArvenhalSetup.exe "
                   "(install the Debian package nsis, scripts/setup.sh does, and configure again)")
    add_custom_target(installer
        COMMAND "${CMAKE_COMMAND}" -E echo
                "installer: makensis not found; install the Debian package nsis (scripts/setup.sh) and configure build/win64 again"
        COMMAND "${CMAKE_COMMAND}" -E false
        VERBATIM)
else()
    set(installer_inputs
        "${CMAKE_CURRENT_LIST_DIR}/arvenhal.nsi" ${ARVENHAL_ICON} ${ARVENHAL_RES_FONTS} ${ARVENHAL_RES_PICTURES})
    set(installer_defines
        "-DLAUNCHER_EXE=$<TARGET_FILE:ArvenhalLauncher>"
        "-DLAUNCHER_RES=${ARVENHAL_RES_DIR}"
        "-DLAUNCHER_ICON=${ARVENHAL_ICON}"
        "-DOUTFILE=${ARVENHAL_INSTALLER}")
    if(ARVENHAL_INSTALLER_CONFIG)
        if(NOT EXISTS "${ARVENHAL_INSTALLER_CONFIG}" OR IS_DIRECTORY "${ARVENHAL_INSTALLER_CONFIG}")
            message(FATAL_ERROR "ARVENHAL_INSTALLER_CONFIG: no such file: ${ARVENHAL_INSTALLER_CONFIG}")
        endif()
        file(READ "${ARVENHAL_INSTALLER_CONFIG}" installer_config LIMIT 4096)
        if(NOT installer_config MATCHES "update_url=")
            message(FATAL_ERROR "ARVENHAL_INSTALLER_CONFIG: ${ARVENHAL_INSTALLER_CONFIG} has no update_url= line "
                                "in its first 4,096 bytes, so the launcher would ignore it (docs/formats.md)")
        endif()
        list(APPEND installer_inputs "${ARVENHAL_INSTALLER_CONFIG}")
        list(APPEND installer_defines "-DLAUNCHER_CFG=${ARVENHAL_INSTALLER_CONFIG}")
        message(STATUS "The installer places ${ARVENHAL_INSTALLER_CONFIG} as launcher.cfg")
    endif()
    # -NOCONFIG: nothing of the build machine's /etc/nsisconf.nsh; -WX: a
    # warning of makensis fails the build, as the compilers' do.
    add_custom_command(OUTPUT "${ARVENHAL_INSTALLER}"
        COMMAND "${ARVENHAL_MAKENSIS}" -V2 -WX -NOCONFIG -INPUTCHARSET UTF8 ${installer_defines}
                "${CMAKE_CURRENT_LIST_DIR}/arvenhal.nsi"
        DEPENDS ${installer_inputs} ArvenhalLauncher launcher_res
        COMMENT "Building the installer ArvenhalSetup.exe"
        VERBATIM)
    add_custom_target(installer DEPENDS "${ARVENHAL_INSTALLER}")
endif()
