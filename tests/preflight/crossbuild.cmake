# Builds velmora-preflight for Windows with a MinGW-w64 cross compiler and checks the result:
#   cmake -DCOMPILER=... [-DOBJDUMP=...] -DSOURCES="a.cpp|b.cpp" -DINCLUDE_DIR=... -DQT_VERSION=... -DOUTPUT=... -P
# Warnings fail the build: this is the only place the Windows code is compiled on this machine.

foreach(required COMPILER SOURCES INCLUDE_DIR QT_VERSION OUTPUT)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "crossbuild.cmake: ${required} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" sources "${SOURCES}")

file(REMOVE "${OUTPUT}")
execute_process(
  COMMAND "${COMPILER}" -std=c++20 -static -municode -O2 -Wall -Wextra -Werror
          "-DVELMORA_PREFLIGHT_QT_VERSION=\"${QT_VERSION}\"" -I "${INCLUDE_DIR}" ${sources} -o "${OUTPUT}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Windows build of velmora-preflight failed (${result}):\n${output}")
endif()

file(READ "${OUTPUT}" magic LIMIT 2 HEX)
if(NOT magic STREQUAL "4d5a")
  message(FATAL_ERROR "${OUTPUT} is not a Windows executable")
endif()

# The program must reach the system through the Win32 calls, and must not need any DLL beyond the system's.
if(OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" -p "${OUTPUT}" RESULT_VARIABLE result OUTPUT_VARIABLE headers)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${OUTPUT}")
  endif()
  foreach(function SetErrorMode GetModuleHandleW GetProcAddress GetNativeSystemInfo GetSystemDirectoryW
                   LoadLibraryExW FreeLibrary CreateFileW WriteFile CloseHandle GetStdHandle)
    if(NOT headers MATCHES "[ \t]${function}\n")
      message(FATAL_ERROR "the Windows build does not import ${function}")
    endif()
  endforeach()
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
  foreach(dll IN LISTS dlls)
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^dll name: (kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
      message(FATAL_ERROR "the Windows build needs a DLL that is not part of Windows: ${dll}")
    endif()
  endforeach()
endif()
message(STATUS "Windows build of velmora-preflight: ${OUTPUT}")
