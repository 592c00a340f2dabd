# cmake -DOBJDUMP=... -DPROGRAM=Kestping.exe -P check-imports.cmake
# Kestping.exe runs for every PING target in every pass: at start it may load only what one
# echo needs (the system, the C runtime, ICMP, Winsock for the name, the registry). Anything
# else it binds on first use (kestping/LateImports_win.cpp); a library that appears here
# costs every run its load time.
cmake_minimum_required(VERSION 3.16)
set(allowed ADVAPI32.DLL IPHLPAPI.DLL KERNEL32.DLL MSVCRT.DLL WS2_32.DLL)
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
if(NOT "KERNEL32.DLL" IN_LIST loaded OR NOT "IPHLPAPI.DLL" IN_LIST loaded)
  message(FATAL_ERROR "no import table read from ${PROGRAM}: ${loaded}")
endif()
set(extra ${loaded})
list(REMOVE_ITEM extra ${allowed})
if(extra)
  message(FATAL_ERROR "Kestping.exe loads at start: ${extra} (bind them late in "
                      "kestping/LateImports_win.cpp)")
endif()
message(STATUS "Kestping.exe loads at start: ${loaded}")
