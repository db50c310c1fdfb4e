# The Debian package of the desktop host: `make package` (scripts/package.sh) runs CPack
# over these install rules. Only the shipped window goes in; test hosts and tools stay out.

include(GNUInstallDirs)
install(TARGETS varnelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/varnelo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The launcher icon at the sizes desktops ask for (cmake/icons holds the small ones, scaled
# from the 512 px picture) and as the picture itself for any other size.
set(varnelo_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/icons/varnelo-${size}.png
          DESTINATION ${varnelo_icon_dir}/${size}x${size}/apps RENAME varnelo.png)
endforeach()
foreach(size 192 512)
  install(FILES ${CMAKE_SOURCE_DIR}/public/icons/pwa-${size}.png
          DESTINATION ${varnelo_icon_dir}/${size}x${size}/apps RENAME varnelo.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/public/favicon.svg DESTINATION ${varnelo_icon_dir}/scalable/apps
        RENAME varnelo.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Varnelo)
set(CPACK_PACKAGE_CONTACT "Varnelo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gestión profesional de alquiler vacacional")
set(CPACK_PACKAGE_DESCRIPTION
    "Aplicación de escritorio para propietarios de apartamentos vacacionales: reservas,\ncalendario, huéspedes, limpiezas, contabilidad y copias de seguridad en una carpeta\nde trabajo local.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Runtime libraries come from the binary itself (dpkg-shlibdeps), so a new link is declared
# without anyone listing it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no library link shows: the colour emoji the interface's texts and the user's own
# entries carry.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji")
# The calendar of date fields names months and days in Spanish only where the Spanish locale
# exists; the window speaks Spanish without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "locales-all")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
