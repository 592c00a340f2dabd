# Helpers for test programs and the local peers they talk to.

set(TOVREL_PEER_DIR ${CMAKE_BINARY_DIR}/peers CACHE PATH "Where peers keep their pid, ready and record files")

# tovrel_add_test(name SOURCES ... [LIBS ...] [FIXTURES ...] [ENVIRONMENT ...] [TIMEOUT s])
# One ctest entry per test program: under Wine every process start costs time.
function(tovrel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;FIXTURES;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    ENVIRONMENT "TOVREL_PEER_DIR=${TOVREL_PEER_DIR};TOVREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TOVREL_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENVIRONMENT}")
  if(T_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# tovrel_add_peer(name COMMAND ...): a server on 127.0.0.1 that lives for the tests that
# name the fixture peer_<name>. It is started by pid, told apart by its ready file, and
# ended by its pid afterwards.
function(tovrel_add_peer name)
  cmake_parse_arguments(P "" "" "COMMAND" ${ARGN})
  add_test(NAME peer_${name}_start
    COMMAND ${CMAKE_SOURCE_DIR}/tests/peers/peer.sh start ${TOVREL_PEER_DIR} ${name} ${P_COMMAND})
  add_test(NAME peer_${name}_stop
    COMMAND ${CMAKE_SOURCE_DIR}/tests/peers/peer.sh stop ${TOVREL_PEER_DIR} ${name})
  set_tests_properties(peer_${name}_start PROPERTIES FIXTURES_SETUP peer_${name} TIMEOUT 60
    ENVIRONMENT "TOVREL_PEER_DIR=${TOVREL_PEER_DIR};PYTHON=${TOVREL_PYTHON}")
  set_tests_properties(peer_${name}_stop PROPERTIES FIXTURES_CLEANUP peer_${name} TIMEOUT 30)
endfunction()

# tovrel_test_beside_kestping(target folder): the test program runs from a folder of its own
# with the stub Kestping.exe and the probe's helper TovrelProbe.exe beside it, where the code
# under test looks for them.
function(tovrel_test_beside_kestping target folder)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  add_dependencies(${target} kestping_stub TovrelProbe)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kestping_stub>
            ${folder}/Kestping.exe
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:TovrelProbe>
            ${folder}/TovrelProbe.exe)
endfunction()

# tovrel_add_mail_parse_test(name WRITER test FOLDER folder): Python's email package reads the
# mail that the test program `test` wrote to bin/<folder> (tests/support/FailureMailForm.h),
# as a mail client would (tests/mail/check_mail_messages.py); it runs after the writer.
function(tovrel_add_mail_parse_test name)
  cmake_parse_arguments(M "" "WRITER;FOLDER" "" ${ARGN})
  set_property(TEST ${M_WRITER} APPEND PROPERTY ENVIRONMENT "TOVREL_MAIL_MESSAGES=${M_FOLDER}")
  set_property(TEST ${M_WRITER} APPEND PROPERTY FIXTURES_SETUP ${name}_messages)
  add_test(NAME ${name}
    COMMAND ${TOVREL_PYTHON} ${CMAKE_SOURCE_DIR}/tests/mail/check_mail_messages.py
            ${CMAKE_BINARY_DIR}/bin/${M_FOLDER})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_messages TIMEOUT 120)
endfunction()
