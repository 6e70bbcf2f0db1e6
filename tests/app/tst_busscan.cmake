# A core test: links the widget-free application library only; runs bin/qzm-sim.
set_property(TARGET tst_busscan PROPERTY LINK_LIBRARIES Qt6::Test qzm_app)
if(TARGET qzm-sim)
  add_dependencies(tst_busscan qzm-sim)
endif()
