# Plug-in signing keys and the helper that signs a plug-in library at build time.
#
# QUERRIN_TRUSTED_PLUGIN_KEY_BASE64: the key the program for users trusts
#   (DER, Base64), from QUERRIN_PLUGIN_PUBLIC_KEY; empty when none is
#   configured, and then that program loads no plug-in.
# QUERRIN_TEST_SIGNING_KEY / QUERRIN_TEST_PUBLIC_KEY: a key pair made once in
#   the build tree for tests, with QUERRIN_TEST_PLUGIN_KEY_BASE64 its public
#   half as above; only test programs trust it. QUERRIN_OTHER_SIGNING_KEY /
#   QUERRIN_OTHER_PUBLIC_KEY: a second pair nothing trusts;
#   QUERRIN_RSA_SIGNING_KEY / QUERRIN_RSA_PUBLIC_KEY: an RSA pair for the
#   signature tests.
# The program for users never trusts a key whose private half lies in the
# build tree: anyone who can read the build tree could sign code for it.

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

# The key reaches the code as the Base64 body of its PEM form, which is safe
# to hand over as a compile definition.
function(_querrin_key_base64 file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "QUERRIN_PLUGIN_PUBLIC_KEY: no file ${file}")
  endif()
  file(READ "${file}" pem)
  if(NOT pem MATCHES "-----BEGIN PUBLIC KEY-----([A-Za-z0-9+/=\r\n]+)-----END PUBLIC KEY-----")
    message(FATAL_ERROR "QUERRIN_PLUGIN_PUBLIC_KEY: ${file} holds no "
                        "PEM \"PUBLIC KEY\" (convert with: openssl pkey -pubin -in <key> -out <pem>)")
  endif()
  string(REGEX REPLACE "[\r\n]" "" body "${CMAKE_MATCH_1}")
  set(${out} "${body}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()

set(QUERRIN_TRUSTED_PLUGIN_KEY_BASE64 "")
if(NOT QUERRIN_PLUGIN_PUBLIC_KEY STREQUAL "")
  get_filename_component(_key_path "${QUERRIN_PLUGIN_PUBLIC_KEY}" REALPATH)
  get_filename_component(_build_path "${CMAKE_BINARY_DIR}" REALPATH)
  string(FIND "${_key_path}/" "${_build_path}/" _at)
  if(_at EQUAL 0)
    message(FATAL_ERROR "QUERRIN_PLUGIN_PUBLIC_KEY ${QUERRIN_PLUGIN_PUBLIC_KEY} lies in the build tree, where "
                        "the test keys are made; the program must not trust a key whose private half lies "
                        "there (see README.md, \"Code-generation plug-ins\")")
  endif()
  _querrin_key_base64("${QUERRIN_PLUGIN_PUBLIC_KEY}" QUERRIN_TRUSTED_PLUGIN_KEY_BASE64)
endif()

# Every build that has the test tree signs its test plug-ins.
set(QUERRIN_TEST_PLUGIN_KEY_BASE64 "")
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
  _querrin_key_base64("${QUERRIN_TEST_PUBLIC_KEY}" QUERRIN_TEST_PLUGIN_KEY_BASE64)
  foreach(_public IN ITEMS "${QUERRIN_TEST_PUBLIC_KEY}" "${QUERRIN_OTHER_PUBLIC_KEY}" "${QUERRIN_RSA_PUBLIC_KEY}")
    _querrin_key_base64("${_public}" _body)
    if("${_body}" STREQUAL "${QUERRIN_TRUSTED_PLUGIN_KEY_BASE64}")
      message(FATAL_ERROR "QUERRIN_PLUGIN_PUBLIC_KEY is the test key ${_public}, whose private half "
                          "lies in the build tree; the program must not trust it (see README.md, "
                          "\"Code-generation plug-ins\")")
    endif()
  endforeach()
endif()
if(QUERRIN_TRUSTED_PLUGIN_KEY_BASE64 STREQUAL "")
  message(STATUS "Plug-ins: no QUERRIN_PLUGIN_PUBLIC_KEY; the program will load no code-generation plug-in")
endif()

# querrin_sign_plugin(<name> TARGET <library target> KEY <private key> OUTPUT <signed file>)
# Adds the build target <name>, which writes the signed copy of the library.
function(querrin_sign_plugin name)
  cmake_parse_arguments(ARG "" "TARGET;KEY;OUTPUT" "" ${ARGN})
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND querrin_sign "${ARG_KEY}" "$<TARGET_FILE:${ARG_TARGET}>" "${ARG_OUTPUT}"
    DEPENDS ${ARG_TARGET} querrin_sign "${ARG_KEY}"
    COMMENT "Signing ${ARG_TARGET}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${ARG_OUTPUT}")
endfunction()
