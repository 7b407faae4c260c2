# The include guard on small trees made here: a folder that keeps to itself and
# its allowed folders passes; each way of reaching another folder of the tree
# fails the configuration and names the file and the include.
#
#   cmake -DGUARD=cmake/ConfineIncludes.cmake -P tests/cmake/ConfineIncludesTest.cmake
cmake_minimum_required(VERSION 3.25)

if(DEFINED TREE)
  # The child: the guard on one tree, as src/analysis/CMakeLists.txt calls it.
  set(PROJECT_SOURCE_DIR ${TREE})
  include(${GUARD})
  earsight_confine_includes(analysis analysis core)
  return()
endif()

# check(NAME OK|FAILS FILE TEXT)
function(check name expect file text)
  set(tree ${CMAKE_CURRENT_BINARY_DIR}/confine-includes/${name})
  file(REMOVE_RECURSE ${tree})
  foreach(folder analysis core cue ui platform)
    file(MAKE_DIRECTORY ${tree}/src/${folder})
  endforeach()
  file(WRITE ${tree}/src/analysis/Pass.h "#pragma once\n#include \"Beside.h\"\n#include \"core/FrameGrid.h\"\n#include <QString>\n#include <QtCore/QObject>\n")
  file(WRITE ${tree}/src/analysis/${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTREE=${tree} -DGUARD=${GUARD} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE_RECURSE ${tree})
  if(expect STREQUAL "OK" AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused a tree that keeps to its folders:\n${out}")
  elseif(expect STREQUAL "FAILS" AND (result EQUAL 0 OR NOT out MATCHES "src/analysis/${file} includes"))
    message(SEND_ERROR "${name}: let through ${text}")
  endif()
endfunction()

check(KeepsToItsFolders OK Pass.cpp "#include \"Pass.h\"\n#include \"analysis/Bands.h\"\n#include <cmath>\n")
check(QuotedOtherFolder FAILS Pass.cpp "#include \"Pass.h\"\n#include \"cue/Balance.h\"\n")
check(AngledOtherFolder FAILS Steps.h "#pragma once\n#include <platform/Canvas.h>\n")
check(UpAndAcross FAILS Steps.cpp "#  include \"../ui/Renderers.h\"\n")
file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/confine-includes)
