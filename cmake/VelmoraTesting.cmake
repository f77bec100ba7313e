# velmora_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [SEPARATE_RUNS])
# One QtTest executable per topic, registered with CTest. Every test runs headless. SEPARATE_RUNS: the executable
# is built but not registered whole; velmora_add_test_run registers parts of it, which CTest runs in parallel.
function(velmora_add_test)
  cmake_parse_arguments(ARG "SEPARATE_RUNS" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE Qt6::Test ${ARG_LIBS})
  # tests/support: helpers shared by the test folders (the real board).
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${ARG_NAME} PRIVATE
    VELMORA_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT ARG_SEPARATE_RUNS)
    velmora_add_test_run(TARGET ${ARG_NAME} NAME ${ARG_NAME})
  endif()
endfunction()

# velmora_add_test_run(TARGET <executable> NAME <test name> [ARGS <QtTest arguments...>])
# Registers a run of a QtTest executable with CTest, e.g. of some of its functions ("function" or
# "function:data tag" arguments).
function(velmora_add_test_run)
  cmake_parse_arguments(ARG "" "TARGET;NAME" "ARGS" ${ARGN})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_TARGET} ${ARG_ARGS})
  set_tests_properties(${ARG_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 600)
endfunction()
