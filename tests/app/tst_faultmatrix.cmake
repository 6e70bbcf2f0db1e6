# A core test: links the widget-free application library only.
set_property(TARGET tst_faultmatrix PROPERTY LINK_LIBRARIES Qt6::Test qzm_app)
# Runs bin/qzm-sim once per cell.
if(TARGET qzm-sim)
  add_dependencies(tst_faultmatrix qzm-sim)
endif()
set_tests_properties(tst_faultmatrix PROPERTIES TIMEOUT 900)
