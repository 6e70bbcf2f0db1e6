# A core test: links the widget-free library only.
set_property(TARGET ${name} PROPERTY LINK_LIBRARIES Qt6::Test qzm_profile)
# Once more under the Polish locale: the files must not change with it.
qzm_add_polish_run(tst_profileexport)
