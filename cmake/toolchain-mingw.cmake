# Cross-builds the Windows programs with Debian's mingw-w64: its own headers and import
# libraries, the system's DLLs. Included by the toolchain file of each processor, which sets
# KESTRA_MINGW_PROCESSOR (i686 or x86_64) first.
set(CMAKE_SYSTEM_NAME Windows)
# Kept in the cache too, where the Linux build's tests look for each build's width.
set(CMAKE_SYSTEM_PROCESSOR ${KESTRA_MINGW_PROCESSOR} CACHE STRING "The processor of the Windows programs")
set(triple ${KESTRA_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
