# One precompiled header of the system headers that nearly every file of ours includes: parsing
# <windows.h>, OLE and the standard library takes most of a file's compile time here (about 3 s
# of 4-5 s), so they are compiled once and every target of ours (the targets built with our
# warnings) reuses the result. GCC only: the clang build compiles each file on its own, which
# also keeps every file including what it uses.
option(VELMORA_PRECOMPILED_HEADERS "Precompile the system headers every file includes"
       ${CMAKE_COMPILER_IS_GNUCXX})
if(NOT VELMORA_PRECOMPILED_HEADERS)
  return()
endif()

add_library(velmora_precompiled STATIC ${CMAKE_CURRENT_LIST_DIR}/Precompiled.cpp)
target_link_libraries(velmora_precompiled PRIVATE velmora_warnings)
target_precompile_headers(velmora_precompiled PRIVATE
  <winsock2.h> <windows.h> <ole2.h> <oleauto.h>
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstring> <functional> <map>
  <memory> <mutex> <optional> <string> <string_view> <unordered_map> <utility> <vector>)

# Each target of ours found under the top folder, once every folder has been added.
function(velmora_reuse_precompiled_headers folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT target STREQUAL velmora_precompiled AND NOT type STREQUAL INTERFACE_LIBRARY AND
       "velmora_warnings" IN_LIST links)
      target_precompile_headers(${target} REUSE_FROM velmora_precompiled)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    velmora_reuse_precompiled_headers(${subfolder})
  endforeach()
endfunction()
velmora_reuse_precompiled_headers(${PROJECT_SOURCE_DIR})
