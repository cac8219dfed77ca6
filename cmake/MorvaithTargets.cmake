# One static library per source folder. Sources are picked up by glob so that
# a new file needs no edit here; CONFIGURE_DEPENDS re-globs on every build.
# A library folder may group its code in subfolders (effects/objects).
function(morvaith_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;PUBLIC_LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
  # A subfolder that is a library of its own (sound/voices) stays out.
  file(READ ${CMAKE_SOURCE_DIR}/src/CMakeLists.txt library_lines)
  string(REGEX MATCHALL "DIR ${ARG_DIR}/[a-z_/]+" nested "${library_lines}")
  foreach(folder IN LISTS nested)
    string(REPLACE "DIR " "" folder "${folder}")
    list(FILTER srcs EXCLUDE REGEX "/src/${folder}/")
  endforeach()
  if(NOT srcs)
    # A folder whose code is still to come: keep the target so that dependants link.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(morvaith_${name} STATIC ${srcs})
  target_include_directories(morvaith_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(morvaith_${name} PUBLIC morvaith_${dep})
  endforeach()
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(morvaith_${name} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
endfunction()
