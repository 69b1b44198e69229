# kvelo_add_test_suite(<folder> [LABELS label...] [LIBS lib...])
# Builds tests/<folder>/*_test.cpp into one executable <folder>_tests and registers every
# GoogleTest case with CTest. Labels mark what a suite needs: "engine" (libvlc), "network"
# (a peer such as nginx), "display" (Xvfb), "process" (spawns processes).
include(GoogleTest)
function(kvelo_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LABELS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${sources})
  set_property(GLOBAL APPEND PROPERTY KVELO_EXECUTABLES ${target})
  target_link_libraries(${target} PRIVATE kvelo_core kvelo_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
  # Test suites whose name holds "Network" (they start a local server such as nginx) are
  # discovered separately and also carry the label "network", in every folder.
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Network*"
    PROPERTIES TIMEOUT 300)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "*Network*"
    PROPERTIES TIMEOUT 300)
  # Labels are set by a script of our own that CTest runs after the discovered tests are
  # known: a list given through the discovery's PROPERTIES is flattened into separate
  # arguments, so only its first entry would survive.
  set(labels ${folder} ${ARG_LABELS})
  set(networkLabels ${folder} network ${ARG_LABELS})
  list(REMOVE_DUPLICATES networkLabels)
  set(labelScript "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${labelScript}"
    "foreach(part 1 2)\n"
    "  set(file \"${CMAKE_CURRENT_BINARY_DIR}/${target}[\${part}]_tests.cmake\")\n"
    "  if(part EQUAL 1)\n    set(labels \"${labels}\")\n"
    "  else()\n    set(labels \"${networkLabels}\")\n  endif()\n"
    "  if(EXISTS \"\${file}\")\n"
    "    file(STRINGS \"\${file}\" lines REGEX \"^add_test\\\\(\\\\[=\\\\[\")\n"
    "    foreach(line IN LISTS lines)\n"
    "      string(REGEX REPLACE \"^add_test\\\\(\\\\[=\\\\[([^]]*)\\\\]=\\\\].*\" \"\\\\1\" name \"\${line}\")\n"
    "      set_tests_properties(\"\${name}\" PROPERTIES LABELS \"\${labels}\")\n"
    "    endforeach()\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labelScript}")
endfunction()
