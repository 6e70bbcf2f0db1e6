# Saves profile files as well: the widget-free profile library.
target_link_libraries(tst_filefailures PRIVATE qzm_profile)
# Once more under the Polish locale: the files must not change with it.
qzm_add_polish_run(tst_filefailures)
