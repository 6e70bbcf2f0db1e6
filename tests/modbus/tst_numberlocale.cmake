# Runs under the Polish locale, as users run the programs.
set_property(TEST tst_numberlocale APPEND PROPERTY ENVIRONMENT "LANG=pl_PL.UTF-8;LC_ALL=pl_PL.UTF-8;QZM_TEST_LOCALE=pl_PL.UTF-8")
