# The Debian package: the three programs (installed by their own folders),
# desktop entry, icon in every size, AppStream metainfo and manual pages.
#   cmake --build <build> --target package
#
# Lintian reports no error and no warning. Its notes (I:) left, and why
# (the package test accepts a warning only when its tag is listed here):
#   - hardening-no-bindnow: the default flags of Debian's compiler; a
#     packager's build adds -Wl,-z,now through dpkg-buildflags.
#   - hardening-no-fortify-functions: Debian's compiler does not define
#     _FORTIFY_SOURCE by itself (dpkg-buildflags would), and the package of
#     ./test.sh comes from the -O0 sanitizer build, where it does nothing.
#   - binary-has-unneeded-section: CPack strips with plain strip, which
#     keeps the .comment section.
include(GNUInstallDirs)

set(QZM_APP_ID pl.qzm.konfigurator)
set(QZM_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QZM_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

find_program(QZM_RSVG_CONVERT rsvg-convert)
find_program(QZM_HELP2MAN help2man)
find_program(QZM_GZIP gzip)
if(NOT QZM_RSVG_CONVERT OR NOT QZM_HELP2MAN OR NOT QZM_GZIP)
  message(STATUS "rsvg-convert, help2man or gzip missing: no icons, manual pages or package (scripts/deps.sh installs them)")
  return()
endif()

# PNG icons rendered from the one hand-drawn SVG.
set(QZM_ICON_SVG ${QZM_PACKAGING_DIR}/${QZM_APP_ID}.svg)
set(QZM_ICON_FILES)
foreach(size 16 24 32 48 64 128 256)
  set(png ${QZM_PACKAGING_OUT}/icons/${size}x${size}/${QZM_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QZM_PACKAGING_OUT}/icons/${size}x${size}
    COMMAND ${QZM_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${QZM_ICON_SVG}
    DEPENDS ${QZM_ICON_SVG}
    COMMENT "Icon ${size}x${size}"
    VERBATIM)
  list(APPEND QZM_ICON_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${QZM_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages from the programs' own --help, so that they never differ.
set(QZM_MAN_FILES)
function(qzm_manual_page target summary)
  set(page ${QZM_PACKAGING_OUT}/man/${target}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QZM_PACKAGING_OUT}/man
    # Run by name from PATH, so that a usage line naming argv[0] shows no
    # build folder; stderr (Qt's start-up notes) stays out.
    COMMAND ${CMAKE_COMMAND} -E env PATH=$<TARGET_FILE_DIR:${target}>:/usr/bin:/bin QT_QPA_PLATFORM=offscreen
            ASAN_OPTIONS=detect_leaks=0 ${QZM_HELP2MAN} --no-info --locale=C.UTF-8
            --version-string=${PROJECT_VERSION} --name=${summary} --output=${page} ${target}
    COMMAND ${QZM_GZIP} -9nf ${page}
    DEPENDS ${target}
    COMMENT "Manual page of ${target}"
    VERBATIM)
  set(QZM_MAN_FILES ${QZM_MAN_FILES} ${page}.gz PARENT_SCOPE)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
qzm_manual_page(QZMCfg "configure and service a reactive-power compensation controller")
qzm_manual_page(qzm-cli "command-line front end of QZM konfigurator")
qzm_manual_page(qzm-sim "reactive-power compensation controller simulator")

# Debian wants the changelog compressed without a time stamp.
set(QZM_CHANGELOG ${QZM_PACKAGING_OUT}/changelog.gz)
add_custom_command(
  OUTPUT ${QZM_CHANGELOG}
  COMMAND ${QZM_GZIP} -9nc ${QZM_PACKAGING_DIR}/changelog > ${QZM_CHANGELOG}
  DEPENDS ${QZM_PACKAGING_DIR}/changelog
  COMMENT "Package changelog")

add_custom_target(qzm_packaging ALL DEPENDS ${QZM_ICON_FILES} ${QZM_MAN_FILES} ${QZM_CHANGELOG})

set(QZM_PACKAGE_NAME qzm-konfigurator)
install(FILES ${QZM_PACKAGING_DIR}/${QZM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QZM_PACKAGING_DIR}/${QZM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QZM_PACKAGING_DIR}/copyright ${QZM_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QZM_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QZM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR QZM)
set(CPACK_PACKAGE_CONTACT "QZM <serwis@qzm.pl>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://qzm.pl/konfigurator/)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis (CPack puts it first), then the English and the Polish text.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reactive-power compensation controller configurator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop tool for configuring and servicing a three-phase reactive-power
compensation controller over Modbus RTU (USB serial port, RS-485, or RTU
frames over TCP): configuration, clock, commands, live readings and the
load profile. Includes the controller simulator qzm-sim and the
command-line front end qzm-cli.

Program do konfiguracji i serwisu trójfazowego regulatora kompensacji
mocy biernej przez Modbus RTU (port szeregowy USB, RS-485 lub ramki RTU
przez TCP): konfiguracja, zegar, polecenia, bieżące pomiary i profil
obciążenia. Zawiera symulator regulatora qzm-sim i program wiersza
poleceń qzm-cli.")
include(CPack)
