# earsight_confine_includes(FOLDER [FOLDERS ALLOWED...] [WITHOUT LIBRARY...])
#
# Fails the configuration when a source in src/FOLDER includes a header of the
# tree from a folder that is not in ALLOWED (a header beside it is always
# allowed), or a header of a LIBRARY it must do without: Widgets, Charts,
# Multimedia or MultimediaWidgets (Qt's modules, as <QtWidgets/QWidget> or as
# <QWidget>) or GStreamer (<gst/...>). The sources are configure dependencies,
# so an edit that adds such an include is refused at the next build, not at
# some later refactoring. Each folder's CMakeLists.txt declares its own rule.
#
# Qt's class headers (<QWidget>) are told apart by where Qt keeps them: the
# folder of Qt's headers is EARSIGHT_QT_INCLUDE_ROOT when set (the guard's own
# test), else found from Qt6::Core.

function(earsight_qt_include_root out)
  if(DEFINED EARSIGHT_QT_INCLUDE_ROOT)
    set(${out} ${EARSIGHT_QT_INCLUDE_ROOT} PARENT_SCOPE)
    return()
  endif()
  get_target_property(dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir ${dirs})
    if(dir MATCHES "^(.*)/QtCore$")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the include guard cannot find Qt's header folder in ${dirs}")
endfunction()

# The library of LIBRARIES that HEADER belongs to, or empty.
function(earsight_header_library header qt_root out)
  set(${out} "" PARENT_SCOPE)
  string(REGEX MATCH "^[^/]*" first "${header}")
  foreach(library ${ARGN})
    if(library STREQUAL "GStreamer")
      if(first STREQUAL "gst")
        set(${out} ${library} PARENT_SCOPE)
        return()
      endif()
    elseif(first STREQUAL "Qt${library}" OR (NOT header MATCHES "/" AND EXISTS "${qt_root}/Qt${library}/${header}"))
      set(${out} ${library} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(earsight_confine_includes folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "FOLDERS;WITHOUT")
  set(allowed ${ARG_FOLDERS})
  foreach(library ${ARG_WITHOUT})
    if(NOT library MATCHES "^(Widgets|Charts|Multimedia|MultimediaWidgets|GStreamer)$")
      message(FATAL_ERROR "src/${folder}: the include guard knows no library '${library}'")
    endif()
  endforeach()
  if(ARG_WITHOUT)
    earsight_qt_include_root(qt_root)
  endif()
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
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
      if(ARG_WITHOUT)
        earsight_header_library("${header}" "${qt_root}" library ${ARG_WITHOUT})
        if(library)
          message(FATAL_ERROR "${shown} includes \"${header}\", a header of ${library}: src/${folder} does without "
                              "${ARG_WITHOUT}, so that it builds, tests and runs without them.")
        endif()
      endif()
      if(NOT header MATCHES "/")
        continue()  # beside the source, or a system header
      endif()
      string(REGEX MATCH "^[^/]*" first "${header}")
      if(first STREQUAL ".." OR (first IN_LIST tree_folders AND NOT first IN_LIST allowed))
        message(FATAL_ERROR "${shown} includes \"${header}\": src/${folder} may include only headers of "
                            "${allowed}, so that it builds without the folders that depend on it.")
      endif()
    endforeach()
  endforeach()
endfunction()
