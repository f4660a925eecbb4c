# ze_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [ENV ...])
# One GoogleTest executable; every test in it becomes a CTest test. Qt code runs offscreen.
find_package(GTest REQUIRED)
include(GoogleTest)

function(ze_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ze_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels plain)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${labels}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZE_BUILD_DIR=${CMAKE_BINARY_DIR};ZE_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}"
      TIMEOUT 300)
endfunction()
