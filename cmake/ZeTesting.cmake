# ze_add_test(NAME name SOURCES ... LIBS layers... [LABELS ...] [ENV ...])
# One GoogleTest executable; every test in it becomes a CTest test. Qt code runs offscreen.
if(WIN32)
  # Debian's GoogleTest libraries are Linux ones; the Windows build makes its own from the sources.
  set(ZE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${ZE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(ze_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(WIN32)
    add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/windows_test_main.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ZE_WINE_GTEST)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${ZE_WINE_GTEST})
  endif()
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels plain)
  endif()
  if(WIN32)
    # Under wine the Unix file system is drive Z:.
    set(environment ZE_BUILD_DIR=Z:${CMAKE_BINARY_DIR} ZE_SOURCE_DIR=Z:${CMAKE_SOURCE_DIR} ${T_ENV})
  else()
    set(environment QT_QPA_PLATFORM=offscreen ZE_BUILD_DIR=${CMAKE_BINARY_DIR} ZE_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${T_ENV})
  endif()
  # Listing the tests starts the program; under wine on a busy machine a start can take long.
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    TEST_LIST ${T_NAME}_TESTS)
  # The discovered tests get their properties from a script of our own that CTest reads after
  # discovery: PROPERTIES of gtest_discover_tests flattens list values (two labels, several
  # variables), so they would lose all but their first element.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
  file(WRITE ${props_file}
    "foreach(t IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${environment}\" TIMEOUT 300)\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
