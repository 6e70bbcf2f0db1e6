# Once more under the Polish locale: the files must not change with it.
qzm_add_polish_run(tst_configreport)
