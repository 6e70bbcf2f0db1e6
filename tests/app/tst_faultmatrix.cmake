# A core test: links the widget-free application library only (and the
# simulator's library, to read back its profile dump).
set_property(TARGET tst_faultmatrix PROPERTY LINK_LIBRARIES Qt6::Test qzm_app qzm_sim)
# Runs bin/qzm-sim once per cell.
if(TARGET qzm-sim)
  add_dependencies(tst_faultmatrix qzm-sim)
endif()
set_tests_properties(tst_faultmatrix PROPERTIES TIMEOUT 900)
