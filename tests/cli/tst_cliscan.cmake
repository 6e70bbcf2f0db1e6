# Runs bin/qzm-cli against bin/qzm-sim; build both with the test.
foreach(tool qzm-cli qzm-sim)
  if(TARGET ${tool})
    add_dependencies(tst_cliscan ${tool})
  endif()
endforeach()
