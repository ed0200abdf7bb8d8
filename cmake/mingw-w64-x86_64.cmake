# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# variant of GCC, which has std::thread). The libraries built for Windows by
# scripts/build-windows-deps live in a prefix outside the work tree; set
# QUELMORA_WIN_PREFIX (or QUELMORA_WIN_CACHE, the prefix's parent) to use another.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_AR ${MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

if(NOT QUELMORA_WIN_PREFIX)
  if(DEFINED ENV{QUELMORA_WIN_PREFIX})
    set(QUELMORA_WIN_PREFIX "$ENV{QUELMORA_WIN_PREFIX}")
  elseif(DEFINED ENV{QUELMORA_WIN_CACHE})
    set(QUELMORA_WIN_PREFIX "$ENV{QUELMORA_WIN_CACHE}/prefix")
  else()
    set(QUELMORA_WIN_PREFIX "$ENV{HOME}/.cache/quelmora-windows/prefix")
  endif()
endif()
# try_compile() projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUELMORA_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${QUELMORA_WIN_PREFIX} /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the .pc files of the Windows libraries, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${QUELMORA_WIN_PREFIX}/lib/pkgconfig:${QUELMORA_WIN_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
