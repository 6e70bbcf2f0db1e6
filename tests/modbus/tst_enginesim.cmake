# Runs bin/qzm-sim; build it with the test.
if(TARGET qzm-sim)
  add_dependencies(tst_enginesim qzm-sim)
endif()
set_tests_properties(tst_enginesim PROPERTIES TIMEOUT 600)
