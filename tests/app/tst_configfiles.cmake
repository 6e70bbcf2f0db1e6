# The test reaches the window's controls through the form's generated class.
set_property(TARGET tst_configfiles PROPERTY AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/app/ui)
