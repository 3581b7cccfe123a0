# Plug-in signing keys and the helper that signs a plug-in library at build time.
#
# QUERRIN_TRUSTED_PLUGIN_KEY_BASE64: the trusted public key (DER, Base64) the
#   program checks plug-ins against; empty when none is configured.
# QUERRIN_TEST_SIGNING_KEY / QUERRIN_TEST_PUBLIC_KEY: a key pair made once in
#   the build tree for tests; QUERRIN_OTHER_SIGNING_KEY / QUERRIN_OTHER_PUBLIC_KEY:
#   a second pair the program never trusts; QUERRIN_RSA_SIGNING_KEY /
#   QUERRIN_RSA_PUBLIC_KEY: an RSA pair for the signature tests.
# A test build without a configured key trusts the test key, so the test
# plug-ins load in the real program too.

function(_querrin_make_key_pair private public)
  if(EXISTS "${private}" AND EXISTS "${public}")
    return()
  endif()
  find_program(QUERRIN_OPENSSL openssl REQUIRED)
  set(algorithm ${ARGN})
  if(NOT algorithm)
    set(algorithm -algorithm EC -pkeyopt ec_paramgen_curve:P-256)
  endif()
  execute_process(
    COMMAND ${QUERRIN_OPENSSL} genpkey ${algorithm} -out "${private}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    execute_process(
      COMMAND ${QUERRIN_OPENSSL} pkey -in "${private}" -pubout -out "${public}"
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cannot make the test signing key ${private}: ${err}")
  endif()
endfunction()

set(QUERRIN_TRUSTED_PLUGIN_KEY_FILE "${QUERRIN_PLUGIN_PUBLIC_KEY}")
# Every build that has the test tree signs its test plug-ins.
if(QUERRIN_TESTS OR QUERRIN_FUZZ OR QUERRIN_BENCHMARKS)
  set(_keys "${CMAKE_BINARY_DIR}/signing")
  file(MAKE_DIRECTORY "${_keys}")
  set(QUERRIN_TEST_SIGNING_KEY "${_keys}/test-key.pem")
  set(QUERRIN_TEST_PUBLIC_KEY "${_keys}/test-key.pub.pem")
  set(QUERRIN_OTHER_SIGNING_KEY "${_keys}/other-key.pem")
  set(QUERRIN_OTHER_PUBLIC_KEY "${_keys}/other-key.pub.pem")
  _querrin_make_key_pair("${QUERRIN_TEST_SIGNING_KEY}" "${QUERRIN_TEST_PUBLIC_KEY}")
  _querrin_make_key_pair("${QUERRIN_OTHER_SIGNING_KEY}" "${QUERRIN_OTHER_PUBLIC_KEY}")
  set(QUERRIN_RSA_SIGNING_KEY "${_keys}/rsa-key.pem")
  set(QUERRIN_RSA_PUBLIC_KEY "${_keys}/rsa-key.pub.pem")
  _querrin_make_key_pair("${QUERRIN_RSA_SIGNING_KEY}" "${QUERRIN_RSA_PUBLIC_KEY}"
    -algorithm RSA -pkeyopt rsa_keygen_bits:2048)
  if(QUERRIN_TESTS AND QUERRIN_TRUSTED_PLUGIN_KEY_FILE STREQUAL "")
    set(QUERRIN_TRUSTED_PLUGIN_KEY_FILE "${QUERRIN_TEST_PUBLIC_KEY}")
    message(STATUS "Plug-ins: trusting the test signing key ${QUERRIN_TEST_PUBLIC_KEY}")
  endif()
endif()

# The key reaches the code as the Base64 body of its PEM form, which is safe
# to hand over as a compile definition.
set(QUERRIN_TRUSTED_PLUGIN_KEY_BASE64 "")
if(NOT QUERRIN_TRUSTED_PLUGIN_KEY_FILE STREQUAL "")
  if(NOT EXISTS "${QUERRIN_TRUSTED_PLUGIN_KEY_FILE}")
    message(FATAL_ERROR "QUERRIN_PLUGIN_PUBLIC_KEY: no file ${QUERRIN_TRUSTED_PLUGIN_KEY_FILE}")
  endif()
  file(READ "${QUERRIN_TRUSTED_PLUGIN_KEY_FILE}" _pem)
  if(NOT _pem MATCHES "-----BEGIN PUBLIC KEY-----([A-Za-z0-9+/=\r\n]+)-----END PUBLIC KEY-----")
    message(FATAL_ERROR "QUERRIN_PLUGIN_PUBLIC_KEY: ${QUERRIN_TRUSTED_PLUGIN_KEY_FILE} holds no "
                        "PEM \"PUBLIC KEY\" (convert with: openssl pkey -pubin -in <key> -out <pem>)")
  endif()
  string(REGEX REPLACE "[\r\n]" "" QUERRIN_TRUSTED_PLUGIN_KEY_BASE64 "${CMAKE_MATCH_1}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUERRIN_TRUSTED_PLUGIN_KEY_FILE}")
endif()

# querrin_sign_plugin(<name> TARGET <library target> KEY <private key> OUTPUT <signed file>)
# Adds the build target <name>, which writes the signed copy of the library.
function(querrin_sign_plugin name)
  cmake_parse_arguments(ARG "" "TARGET;KEY;OUTPUT" "" ${ARGN})
  # Only some generators create a custom command's output folder themselves.
  get_filename_component(folder "${ARG_OUTPUT}" DIRECTORY)
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND querrin_sign "${ARG_KEY}" "$<TARGET_FILE:${ARG_TARGET}>" "${ARG_OUTPUT}"
    DEPENDS ${ARG_TARGET} querrin_sign "${ARG_KEY}"
    COMMENT "Signing ${ARG_TARGET}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()
