# Each folder of the core is a layer of its own: a static library that links only the layers
# under it. Its files are checked at build time, so an include that points up fails the build
# (one include root serves every layer, so the compiler alone would find the header anyway).
#
# borvane_layer(<target> <folder name> SOURCES ... [LINKS <lower targets and libraries>...]
#               [MAY_INCLUDE <folders under it>...])
function(borvane_layer target folder)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS;MAY_INCLUDE" ${ARGN})
  if(NOT TARGET ${target})
    add_library(${target} STATIC)
  endif()
  target_sources(${target} PRIVATE ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${L_LINKS})
  borvane_check_includes(${target} ${folder} ${L_MAY_INCLUDE})
endfunction()

# The include check alone, for a target made otherwise (the front ends, the dxf reader).
function(borvane_check_includes target folder)
  set(allowed ${folder} ${ARGN})
  list(JOIN allowed "," allowed)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${folder} -DALLOWED=${allowed} -DSTAMP=${stamp}
            -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking that ${folder}/ includes only the layers under it"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
