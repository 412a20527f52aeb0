# Each layer compiles against an include tree of its own that holds only its own headers and
# those of the layers below it (symbolic links into the source tree). An include that points up
# is then "No such file or directory" at compile time, not a cycle that links by luck.
#
# zefu_layer_includes(target SEES dir... [HIDES dir...])
#   SEES: top-level folders (or sub-folders) the target may include from, as "base/x.h";
#   HIDES: sub-folders of those that stay out of sight ("platform/linux").
function(zefu_layer_includes target)
  cmake_parse_arguments(LAYER "" "" "SEES;HIDES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(dir ${LAYER_SEES})
    file(MAKE_DIRECTORY ${root}/${dir})
    # CONFIGURE_DEPENDS: a header or folder added later is linked at the next build.
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir}
         ${CMAKE_SOURCE_DIR}/${dir}/*)
    foreach(entry ${entries})
      if(NOT "${dir}/${entry}" IN_LIST LAYER_HIDES)
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir}/${entry} ${root}/${dir}/${entry} SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()
