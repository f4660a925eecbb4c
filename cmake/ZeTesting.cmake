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
      TIMEOUT 300)
  # The environment is a list, which the discovery flattens into separate arguments; it is set
  # on the discovered tests by a script that CTest runs after the discovery instead.
  set(env "QT_QPA_PLATFORM=offscreen;ZE_BUILD_DIR=${CMAKE_BINARY_DIR};ZE_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_env.cmake)
  file(GENERATE OUTPUT ${env_script} CONTENT
    "foreach(test IN LISTS ${T_NAME}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${env}]==])\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()
