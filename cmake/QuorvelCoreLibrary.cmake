# quorvel_core_library(NAME sources...): the Qt-free core of a src/ folder, a
# static library that links the engine (when it is not the engine itself)
# and nothing else, without moc, so that a dependency on Qt or on another
# part fails to link instead of creeping in. Its headers are included as
# "folder/file.h".
function(quorvel_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  if(NOT name STREQUAL "engine")
    target_link_libraries(${name} PUBLIC engine)
  endif()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()
