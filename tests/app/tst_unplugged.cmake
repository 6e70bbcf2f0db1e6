# A core test: links the widget-free application library only.
set_property(TARGET tst_unplugged PROPERTY LINK_LIBRARIES Qt6::Test qzm_app)
# Runs bin/qzm-sim and kills it.
if(TARGET qzm-sim)
  add_dependencies(tst_unplugged qzm-sim)
endif()
