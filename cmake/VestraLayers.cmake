# A layer is a library of every *.cpp in its folder (globbed, so that several people can add files
# without touching the list); without sources yet it is an interface target so dependents link.
function(vestra_layer target)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(${target} ${_srcs})
    set(_scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${target} ${_scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${_scope} ${ARGN})
endfunction()

# A test suite is one GoogleTest binary of every *.cpp in the folder, labelled with the folder's
# name; the remaining arguments are the libraries it links besides the test support.
function(vestra_test_suite name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(test_${name} ${_srcs})
  target_link_libraries(test_${name} PRIVATE vestra_testsupport ${ARGN})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${name})
endfunction()
