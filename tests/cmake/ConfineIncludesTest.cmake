# The include guard on small trees made here, and on copies of the real
# folders with their own declared rules: a folder that keeps to its rule
# passes; each way of reaching another folder of the tree, or a library the
# folder does without, fails the configuration and names the file and the
# include.
#
#   cmake -DGUARD=cmake/ConfineIncludes.cmake -DSOURCE=<the project> -P tests/cmake/ConfineIncludesTest.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED TREE)
  # The child: the guard on one tree, called as FOLDER's CMakeLists.txt calls
  # it (the synthetic tree's analysis folder declares RULE).
  set(PROJECT_SOURCE_DIR ${TREE})
  set(EARSIGHT_QT_INCLUDE_ROOT ${TREE}/qt)
  include(${GUARD})
  if(DEFINED RULE)
    cmake_language(EVAL CODE "earsight_confine_includes(${RULE})")
  else()
    file(READ ${TREE}/src/${FOLDER}/CMakeLists.txt declared)
    if(NOT declared MATCHES "earsight_confine_includes\\(([^)]*)\\)")
      message(FATAL_ERROR "src/${FOLDER}/CMakeLists.txt declares no include rule")
    endif()
    cmake_language(EVAL CODE "earsight_confine_includes(${CMAKE_MATCH_1})")
  endif()
  return()
endif()

# A tree with the usual folders and a stand-in for Qt's header folder.
function(make_tree tree)
  file(REMOVE_RECURSE ${tree})
  foreach(folder analysis audio core cue ui platform)
    file(MAKE_DIRECTORY ${tree}/src/${folder})
  endforeach()
  file(WRITE ${tree}/qt/QtWidgets/QWidget "")
  file(WRITE ${tree}/qt/QtCharts/QChart "")
  file(WRITE ${tree}/qt/QtCore/QString "")
endfunction()

# judge(NAME OK|FAILS RESULT OUTPUT FILE)
function(judge name expect result out file)
  if(expect STREQUAL "OK" AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused a tree that keeps to its rule:\n${out}")
  elseif(expect STREQUAL "FAILS" AND (result EQUAL 0 OR NOT out MATCHES "src/${file} includes"))
    message(SEND_ERROR "${name}: let through what src/${file} includes:\n${out}")
  endif()
endfunction()

# check(NAME OK|FAILS FILE TEXT): a synthetic src/analysis that may include
# core and does without Qt's widgets and GStreamer.
function(check name expect file text)
  set(tree ${CMAKE_CURRENT_BINARY_DIR}/confine-includes/${name})
  make_tree(${tree})
  file(WRITE ${tree}/src/analysis/Pass.h "#pragma once\n#include \"Beside.h\"\n#include \"core/FrameGrid.h\"\n#include <QString>\n#include <QtCore/QObject>\n")
  file(WRITE ${tree}/src/analysis/${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTREE=${tree} -DGUARD=${GUARD}
                          "-DRULE=analysis FOLDERS analysis core WITHOUT Widgets GStreamer" -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE ${tree})
  judge(${name} ${expect} "${result}" "${out}" analysis/${file})
endfunction()

# plant(NAME OK|FAILS FOLDER TEXT): a copy of the real src/FOLDER under its
# own declared rule, with TEXT added at the top of its first source.
function(plant name expect folder text)
  set(tree ${CMAKE_CURRENT_BINARY_DIR}/confine-includes/${name})
  make_tree(${tree})
  file(COPY ${SOURCE}/src/${folder} DESTINATION ${tree}/src)
  file(GLOB sources RELATIVE ${tree}/src/${folder} ${tree}/src/${folder}/*.cpp)
  list(SORT sources)
  list(GET sources 0 first)
  file(READ ${tree}/src/${folder}/${first} body)
  file(WRITE ${tree}/src/${folder}/${first} "${text}${body}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTREE=${tree} -DGUARD=${GUARD} -DFOLDER=${folder} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE ${tree})
  judge(${name} ${expect} "${result}" "${out}" ${folder}/${first})
endfunction()

check(KeepsToItsFolders OK Pass.cpp "#include \"Pass.h\"\n#include \"analysis/Bands.h\"\n#include <cmath>\n")
check(QuotedOtherFolder FAILS Pass.cpp "#include \"Pass.h\"\n#include \"cue/Balance.h\"\n")
check(AngledOtherFolder FAILS Steps.h "#pragma once\n#include <platform/Canvas.h>\n")
check(UpAndAcross FAILS Steps.cpp "#  include \"../ui/Renderers.h\"\n")
check(WidgetsByModule FAILS Steps.cpp "#include <QtWidgets/QWidget>\n")
check(WidgetsByClass FAILS Steps.cpp "#include <QWidget>\n")
check(GStreamer FAILS Steps.cpp "#include <gst/gst.h>\n")
check(ALibraryNotRuledOut OK Steps.cpp "#include <QChart>\n")

plant(AnalysisAsItIs OK analysis "")
plant(AnalysisWithWidgets FAILS analysis "#include <QtWidgets/QWidget>\n")
plant(AnalysisWithAWidgetClass FAILS analysis "#include <QWidget>\n")
plant(AudioAsItIs OK audio "")
plant(AudioWithGStreamer FAILS audio "#include <gst/gst.h>\n")
plant(CueWithCharts FAILS cue "#include <QChart>\n")
file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/confine-includes)
