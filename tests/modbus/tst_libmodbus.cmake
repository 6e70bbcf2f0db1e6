# Only this test links libmodbus; without it the test skips itself.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MODBUS QUIET IMPORTED_TARGET libmodbus)
endif()
if(MODBUS_FOUND)
  target_compile_definitions(tst_libmodbus PRIVATE QZM_HAVE_LIBMODBUS)
  target_link_libraries(tst_libmodbus PRIVATE PkgConfig::MODBUS)
endif()
