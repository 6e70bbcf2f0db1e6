# Runs bin/qzm-cli against bin/qzm-sim; build both with the test.
foreach(tool qzm-cli qzm-sim)
  if(TARGET ${tool})
    add_dependencies(tst_cliexport ${tool})
  endif()
endforeach()
# Once more under the Polish locale: the files must not change with it.
qzm_add_polish_run(tst_cliexport)
