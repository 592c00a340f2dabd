# cmake -DOBJDUMP=... -DPROGRAM=X.exe -DALLOWED=KERNEL32.DLL,... -DLATE=file -P check-imports.cmake
# The libraries a program loads at start are those of its import table, and every one of them
# runs its own start-up before the program's first line: Kestping.exe runs for every PING
# target in every pass, and Tovrel.exe's start is measured to its window (bench/start). Each
# binds anything else on first use (its LateImports_win.cpp, named by LATE); a library that
# appears here beyond ALLOWED costs every start its load time.
cmake_minimum_required(VERSION 3.16)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
set(loaded "")
foreach(line ${lines})
  string(REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOUPPER "${name}" name)
  list(APPEND loaded ${name})
endforeach()
if(NOT "KERNEL32.DLL" IN_LIST loaded)
  message(FATAL_ERROR "no import table read from ${PROGRAM}: ${loaded}")
endif()
string(REPLACE "," ";" allowed "${ALLOWED}")
set(extra ${loaded})
list(REMOVE_ITEM extra ${allowed})
get_filename_component(program_name ${PROGRAM} NAME)
if(extra)
  message(FATAL_ERROR "${program_name} loads at start: ${extra} (bind them late in ${LATE})")
endif()
message(STATUS "${program_name} loads at start: ${loaded}")
