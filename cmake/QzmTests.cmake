# qzm_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [TIMEOUT s])
# One Qt Test executable per area, registered with CTest, run offscreen.
#
# Every test of the suite carries QZM_TEST_RUN (this build folder) and
# QZM_TEST_NAME in its environment, which the processes it starts inherit:
# the check that runs last (tests/support/leftovers.sh) finds by them any
# process still alive and names the test that started it.
set(QZM_SUITE_FIXTURE qzm_suite)

# Makes a test registered with add_test part of the suite: marked, and run
# before the check for processes left behind.
function(qzm_suite_test name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QZM_TEST_RUN=${CMAKE_BINARY_DIR};QZM_TEST_NAME=${name}")
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${QZM_SUITE_FIXTURE})
endfunction()

function(qzm_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  # The test executables keep the programs' number formats (see the file).
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/numberlocale.cpp)
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QZM_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QZM_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  qzm_suite_test(${name})
endfunction()

# qzm_add_test_under_locale(<name> <locale> <suffix>)
# Registers test <name> a second time as <name>_<suffix>, run under <locale>
# (LANG and LC_ALL) with the same time-out and labels; call it after the
# test's own properties are set. The run fails at once when the locale is
# not generated on this machine (scripts/deps.sh generates pl_PL.UTF-8).
function(qzm_add_test_under_locale name locale suffix)
  set(variant ${name}_${suffix})
  add_test(NAME ${variant} COMMAND ${name})
  get_test_property(${name} ENVIRONMENT env)
  list(FILTER env EXCLUDE REGEX "^(QZM_TEST_RUN|QZM_TEST_NAME)=")
  get_test_property(${name} TIMEOUT timeout)
  set_tests_properties(${variant} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "${env};LANG=${locale};LC_ALL=${locale};QZM_TEST_LOCALE=${locale}")
  get_test_property(${name} LABELS labels)
  if(labels)
    set_tests_properties(${variant} PROPERTIES LABELS "${labels}")
  endif()
  qzm_suite_test(${variant})
endfunction()

# The exports and files written under the Polish locale, as users run the
# program.
function(qzm_add_polish_run name)
  qzm_add_test_under_locale(${name} pl_PL.UTF-8 pl)
endfunction()
