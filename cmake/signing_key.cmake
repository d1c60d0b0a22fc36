# The file-list signing key built into the launcher: turning its PEM into the
# key blob, and refusing to make a launcher to ship that trusts a test key.

# The key pairs committed with the source for tests and the demo. Their
# private halves are in every copy of the tree, so a launcher that trusts one
# accepts a file list from anybody.
set(ARVENHAL_TEST_PUBLIC_KEYS "${CMAKE_SOURCE_DIR}/tests/keys/test-signing-public.pem"
    "${CMAKE_SOURCE_DIR}/tests/keys/other-test-public.pem" "${CMAKE_SOURCE_DIR}/tests/keys/online-test-public.pem"
    "${CMAKE_SOURCE_DIR}/tests/keys/next-root-test-public.pem")

# The public point X || Y of a PEM P-256 public key, as 128 hexadecimal digits.
function(arvenhal_key_point pem out_var)
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/generated")
    set(der "${CMAKE_BINARY_DIR}/generated/key_point.der")
    execute_process(COMMAND "${OPENSSL_PROGRAM}" pkey -pubin -in "${pem}" -outform DER -out "${der}"
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${pem} is not a readable public key: ${err}")
    endif()
    file(READ "${der}" hex HEX)
    file(REMOVE "${der}")
    string(LENGTH "${hex}" len)
    # A P-256 SubjectPublicKeyInfo is 91 bytes and ends with 04 || X || Y.
    string(SUBSTRING "${hex}" 52 2 point_form)
    if(NOT len EQUAL 182 OR NOT point_form STREQUAL "04")
        message(FATAL_ERROR "${pem} is not an uncompressed P-256 public key")
    endif()
    string(SUBSTRING "${hex}" 54 128 xy)
    set(${out_var} "${xy}" PARENT_SCOPE)
endfunction()

# Turns a PEM P-256 public key into the 72 bytes of a CNG ECC public key blob,
# as a comma-separated list of hexadecimal byte literals.
function(arvenhal_key_blob pem out_var)
    arvenhal_key_point("${pem}" xy)
    set(blob "45435331" "20000000" "${xy}")
    string(CONCAT blob ${blob})
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${blob}")
    string(REGEX REPLACE ",$" "" bytes "${bytes}")
    set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

# The key's short name, as `arvenhal-publish` prints it and the launcher
# logs it at every start: the first 16 hex digits of the SHA-256 of the
# point's 128 hex digits.
function(arvenhal_key_fingerprint pem out_var)
    arvenhal_key_point("${pem}" xy)
    string(SHA256 digest "${xy}")
    string(SUBSTRING "${digest}" 0 16 fingerprint)
    set(${out_var} "${fingerprint}" PARENT_SCOPE)
endfunction()

# Says which key the build trusts, for every tree, and fails the
# configuration when a launcher that could ship (the Windows tree in any build
# type but Debug) would trust a committed test key, unless
# ARVENHAL_ALLOW_TEST_KEY says that this tree is for tests; a Debug Windows
# tree that trusts one is warned about. The key is recognised by its public
# point, whatever the file is called.
function(arvenhal_check_signing_key pem)
    arvenhal_key_fingerprint("${pem}" fingerprint)
    message(STATUS "Signing key trusted by this launcher: ${fingerprint} (${pem})")
    if(NOT WIN32)
        return()
    endif()
    arvenhal_key_point("${pem}" point)
    foreach(test_pem ${ARVENHAL_TEST_PUBLIC_KEYS})
        arvenhal_key_point("${test_pem}" test_point)
        if(point STREQUAL test_point)
            if(CMAKE_BUILD_TYPE STREQUAL "Debug")
                message(WARNING "This Debug launcher trusts the test signing key ${test_pem}: it accepts "
                                "anybody's file list. For tests only, never ship it.")
                return()
            endif()
            if(ARVENHAL_ALLOW_TEST_KEY)
                message(WARNING "This launcher trusts the test signing key ${test_pem} "
                                "(ARVENHAL_ALLOW_TEST_KEY=ON): for tests and demos only, never ship it.")
                return()
            endif()
            message(FATAL_ERROR
                "ARVENHAL_SIGNING_PUBKEY (${pem}) is the test key ${test_pem}. Its private half is "
                "committed with the source, so this launcher would accept anybody's file list. Give the "
                "studio's public key (-DARVENHAL_SIGNING_PUBKEY=FILE, made with arvenhal-publish keygen), "
                "or -DARVENHAL_ALLOW_TEST_KEY=ON for a build that only tests or demos.")
        endif()
    endforeach()
endfunction()
