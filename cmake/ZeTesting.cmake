# ze_add_test(NAME name SOURCES ... LIBS layers... [LABELS ...] [ENV ...])
# One GoogleTest executable; every test in it becomes a CTest test. Qt code runs offscreen.
find_package(GTest REQUIRED)
include(GoogleTest)

function(ze_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels plain)
  endif()
  set(environment QT_QPA_PLATFORM=offscreen ZE_BUILD_DIR=${CMAKE_BINARY_DIR} ZE_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${T_ENV})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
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
