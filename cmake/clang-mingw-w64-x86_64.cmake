# Second cross toolchain: Debian's clang and lld for the same MinGW-w64 target and runtime as
# mingw-w64-x86_64.cmake. clang brings no C++ library for this target, so it uses the posix
# GCC's libstdc++ (headers and libraries) and its runtime DLLs; the folders are asked from that
# GCC, never written with its version. Only the target's headers are searched: the build
# machine's /usr/include never reaches the compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_CLANG_TARGET x86_64-w64-mingw32)
set(VELMORA_MINGW_GCC x86_64-w64-mingw32-g++-posix)
set(VELMORA_RUNTIME_COMPILER ${VELMORA_MINGW_GCC})

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${VELMORA_CLANG_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${VELMORA_CLANG_TARGET})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The GCC's library folder (libstdc++, libgcc) and its header search list, of which the C++
# library's folders and the MinGW-w64 headers are taken.
execute_process(COMMAND ${VELMORA_MINGW_GCC} -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(VELMORA_GCC_LIB_DIR ${libgcc} DIRECTORY)
execute_process(COMMAND ${VELMORA_MINGW_GCC} -E -x c++ - -v INPUT_FILE /dev/null
                OUTPUT_QUIET ERROR_VARIABLE search COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)End of search list.*" "\\1"
                     search "${search}")
string(REGEX REPLACE "[ \t]*\n[ \t]*" ";" search "${search}")
set(cxx_includes "")
set(mingw_include "")
foreach(dir ${search})
  string(STRIP "${dir}" dir)
  get_filename_component(dir "${dir}" REALPATH)
  if(dir MATCHES "/include/c\\+\\+")
    string(APPEND cxx_includes " -isystem ${dir}")
  elseif(dir MATCHES "${VELMORA_CLANG_TARGET}/include$")
    set(mingw_include ${dir})
  endif()
endforeach()
if(NOT cxx_includes OR NOT mingw_include)
  message(FATAL_ERROR "${VELMORA_MINGW_GCC} reports no C++ library or MinGW-w64 headers")
endif()
get_filename_component(VELMORA_MINGW_LIB_DIR ${mingw_include}/../lib REALPATH)

# clang's own headers (stddef.h, intrinsics) come before the MinGW-w64 ones. The compile flags
# also reach the link line, where clang would call them unused.
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -idirafter ${mingw_include} -Wno-unused-command-line-argument")
set(CMAKE_CXX_FLAGS_INIT
    "-nostdlibinc${cxx_includes} -idirafter ${mingw_include} -Wno-unused-command-line-argument")
# The posix GCC links its thread library by itself; clang has to be told (lld takes libraries
# in any order, so the flags may name it before the objects).
set(link_flags "-fuse-ld=lld -L${VELMORA_GCC_LIB_DIR} -L${VELMORA_MINGW_LIB_DIR} -lpthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${link_flags})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${link_flags})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${link_flags})
# CMake asks the system's GNU ld whether the linker knows --push-state for whole archives; lld
# for MinGW does not, so whole archives use --whole-archive / --no-whole-archive.
set(_CMAKE_LINKER_PUSHPOP_STATE_SUPPORTED FALSE CACHE INTERNAL "lld for MinGW has no --push-state")

set(CMAKE_FIND_ROOT_PATH ${VELMORA_MINGW_LIB_DIR}/..)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
