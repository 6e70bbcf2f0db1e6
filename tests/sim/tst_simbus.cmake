# Runs bin/qzm-sim; build it with the test.
if(TARGET qzm-sim)
  add_dependencies(tst_simbus qzm-sim)
endif()
