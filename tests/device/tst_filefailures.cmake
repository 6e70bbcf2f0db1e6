# Saves profile files as well: the widget-free profile library.
target_link_libraries(tst_filefailures PRIVATE qzm_profile)
