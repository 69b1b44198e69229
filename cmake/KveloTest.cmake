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
  target_link_libraries(${target} PRIVATE kvelo_core kvelo_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
  # Test suites whose name holds "Network" (they start a local server such as nginx) also
  # carry the label "network", in every folder.
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Network*"
    PROPERTIES LABELS "${folder};${ARG_LABELS}" TIMEOUT 300)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60 TEST_FILTER "*Network*"
    PROPERTIES LABELS "${folder};network;${ARG_LABELS}" TIMEOUT 300)
endfunction()
