# Helpers for test programs and the local peers they talk to.

set(TOVREL_PEER_DIR ${CMAKE_BINARY_DIR}/peers CACHE PATH "Where peers keep their pid, ready and record files")

# How tests/wine/isolated.sh sets up each fixture for one test alone: <fixture>.setup and
# <fixture>.cleanup, written by tovrel_isolated_fixture.
set(TOVREL_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
# A test command under Wine in a prefix, display and network of its own:
#   ${TOVREL_ISOLATED} FIXTURES -- COMMAND...
# FIXTURES the fixtures it needs, comma-separated, or "-" for none. See tests/wine/isolated.sh.
set(TOVREL_ISOLATED bash ${CMAKE_SOURCE_DIR}/tests/wine/isolated.sh ${TOVREL_FIXTURE_DIR})

# tovrel_add_test(name SOURCES ... [LIBS ...] [FIXTURES ...] [ENVIRONMENT ...] [TIMEOUT s]
#                 [PARTS part=FILTER ...] [WRAPPER script])
# One ctest entry per test program: under Wine every process start costs time. Under Wine each
# runs isolated (TOVREL_ISOLATED), so that none waits for another. PARTS: the cases that the
# GoogleTest filter FILTER (positive patterns only) selects run as a ctest entry name_part of
# their own, beside the rest, which stay in `name`; a case added later is in `name` unless a
# filter takes it. WRAPPER (Windows only): a bash script that runs the test program of the
# entry `name` (not its parts), given as its arguments, inside the test's isolation, and may
# check what it left there.
function(tovrel_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WRAPPER" "SOURCES;LIBS;FIXTURES;ENVIRONMENT;PARTS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  set(command ${name})
  if(WIN32)
    target_link_options(${name} PRIVATE -mconsole)
    string(REPLACE ";" "," fixtures "${T_FIXTURES}")
    if(NOT fixtures)
      set(fixtures -)
    endif()
    set(command ${TOVREL_ISOLATED} ${fixtures} -- ${CMAKE_CROSSCOMPILING_EMULATOR}
                $<TARGET_FILE:${name}>)
  endif()
  set(main_command ${command})
  if(WIN32 AND T_WRAPPER)
    set(main_command ${TOVREL_ISOLATED} ${fixtures} -- bash ${T_WRAPPER}
                     ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  endif()
  set(entries ${name})
  set(taken "")
  foreach(part IN LISTS T_PARTS)
    string(REGEX MATCH "^([A-Za-z0-9_]+)=(.+)$" matched "${part}")
    if(NOT matched)
      message(FATAL_ERROR "tovrel_add_test(${name}): PARTS wants part=FILTER, not ${part}")
    endif()
    add_test(NAME ${name}_${CMAKE_MATCH_1} COMMAND ${command} --gtest_filter=${CMAKE_MATCH_2})
    list(APPEND entries ${name}_${CMAKE_MATCH_1})
    string(APPEND taken ":${CMAKE_MATCH_2}")
  endforeach()
  if(taken)
    string(SUBSTRING "${taken}" 1 -1 taken)
    add_test(NAME ${name} COMMAND ${main_command} --gtest_filter=-${taken})
  else()
    add_test(NAME ${name} COMMAND ${main_command})
  endif()
  # COST: the longest first, until ctest has timed them itself.
  set_tests_properties(${entries} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    COST ${T_TIMEOUT}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    ENVIRONMENT "TOVREL_PEER_DIR=${TOVREL_PEER_DIR};TOVREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TOVREL_BINARY_DIR=${CMAKE_BINARY_DIR};${T_ENVIRONMENT}")
  if(T_FIXTURES)
    set_tests_properties(${entries} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# tovrel_isolated_fixture(fixture [SETUP command...] [CLEANUP command...]): how a test isolated
# in a network of its own gets `fixture`: SETUP runs before it, CLEANUP after it, in its
# namespace. An argument "@PEER_DIR@" stands for the test's own peer folder. Neither: the
# run's own set-up serves isolated tests too (nothing of it lives in the network). The ctest
# entries that set the fixture up for the whole run stay as they are, for tests without a
# namespace of their own. A fixture that an isolated test names without this fails the test.
function(tovrel_isolated_fixture fixture)
  cmake_parse_arguments(F "" "" "SETUP;CLEANUP" ${ARGN})
  set(shared "")
  if(NOT F_SETUP AND NOT F_CLEANUP)
    set(shared "the run's own set-up serves\n")
  endif()
  foreach(step SETUP CLEANUP)
    set(text "")
    if(F_${step})
      set(text "exec")
      foreach(arg IN LISTS F_${step})
        if(arg STREQUAL "@PEER_DIR@")
          string(APPEND text " \"$TOVREL_PEER_DIR\"")
        else()
          string(REPLACE "'" "'\\''" arg "${arg}")
          string(APPEND text " '${arg}'")
        endif()
      endforeach()
      string(APPEND text "\n")
    endif()
    string(TOLOWER ${step} suffix)
    set(${suffix} "${text}")
  endforeach()
  # Written only when they change: a test that runs meanwhile never finds one half written.
  foreach(suffix setup cleanup shared)
    set(path ${TOVREL_FIXTURE_DIR}/${fixture}.${suffix})
    if("${${suffix}}" STREQUAL "")
      file(REMOVE ${path})
    else()
      file(CONFIGURE OUTPUT ${path} CONTENT "${${suffix}}" @ONLY)
    endif()
  endforeach()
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
  tovrel_isolated_fixture(peer_${name}
    SETUP ${CMAKE_SOURCE_DIR}/tests/peers/peer.sh start @PEER_DIR@ ${name} ${P_COMMAND}
    CLEANUP ${CMAKE_SOURCE_DIR}/tests/peers/peer.sh stop @PEER_DIR@ ${name})
endfunction()

# tovrel_test_beside_kestping(target folder): the test program runs from a folder of its own
# with the stub Kestping.exe beside it, where the code under test looks for it.
function(tovrel_test_beside_kestping target folder)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  add_dependencies(${target} kestping_stub)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kestping_stub>
            ${folder}/Kestping.exe)
endfunction()

# tovrel_add_mail_parse_test(name WRITER test FOLDER folder): Python's email package reads the
# mail that the test program `test` wrote to bin/<folder> (tests/support/FailureMailForm.h),
# as a mail client would (tests/mail/check_mail_messages.py, or CHECKER, a script of
# tests/mail/); it runs after the writer, which finds the folder in the environment variable
# TOVREL_MAIL_MESSAGES (or VARIABLE).
function(tovrel_add_mail_parse_test name)
  cmake_parse_arguments(M "" "WRITER;FOLDER;CHECKER;VARIABLE" "" ${ARGN})
  if(NOT M_CHECKER)
    set(M_CHECKER check_mail_messages.py)
  endif()
  if(NOT M_VARIABLE)
    set(M_VARIABLE TOVREL_MAIL_MESSAGES)
  endif()
  set_property(TEST ${M_WRITER} APPEND PROPERTY ENVIRONMENT "${M_VARIABLE}=${M_FOLDER}")
  set_property(TEST ${M_WRITER} APPEND PROPERTY FIXTURES_SETUP ${name}_messages)
  add_test(NAME ${name}
    COMMAND ${TOVREL_PYTHON} ${CMAKE_SOURCE_DIR}/tests/mail/${M_CHECKER}
            ${CMAKE_BINARY_DIR}/bin/${M_FOLDER})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_messages TIMEOUT 120)
endfunction()
