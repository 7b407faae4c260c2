# earsight_confine_includes(FOLDER ALLOWED...)
#
# Fails the configuration when a source in src/FOLDER includes a header of the
# tree from a folder that is not in ALLOWED (a header beside it is always
# allowed). The sources are configure dependencies, so an edit that adds such an
# include is refused at the next build, not at some later refactoring.
function(earsight_confine_includes folder)
  set(allowed ${ARGN})
  set(root ${PROJECT_SOURCE_DIR}/src)
  if(CMAKE_SCRIPT_MODE_FILE)  # the guard's own test
    file(GLOB sources ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  endif()
  file(GLOB tree_folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      if(NOT header MATCHES "/")
        continue()  # beside the source, or a system header
      endif()
      string(REGEX MATCH "^[^/]*" first "${header}")
      if(first STREQUAL ".." OR (first IN_LIST tree_folders AND NOT first IN_LIST allowed))
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
        message(FATAL_ERROR "${shown} includes \"${header}\": src/${folder} may include only headers of "
                            "${allowed}, so that it builds without the folders that depend on it.")
      endif()
    endforeach()
  endforeach()
endfunction()
