# A core test: links the widget-free library only.
set_property(TARGET ${name} PROPERTY LINK_LIBRARIES Qt6::Test qzm_profile)
