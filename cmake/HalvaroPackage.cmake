# The Debian package, built with `cpack -G DEB` from a Release build; the
# libraries it needs are found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QVS <halvaro@halvaro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "selected folders backed up into a target folder")
set(CPACK_PACKAGE_DESCRIPTION
    "Halvaro backs up a choice of folders into a target folder, for example on a\n"
    "USB stick or an external disk. One backup job is set up in one window\n"
    "(German interface): source folders with and without subfolders, excluded\n"
    "folders, file types, the rule for existing targets, a date folder. START\n"
    "copies each matching file to the place below the target folder that mirrors\n"
    "its source folder and ends with a coloured report. halvaro-batch runs the\n"
    "same job without a window, for example from a systemd timer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL https://halvaro.example)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in German.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# Formatting a drive: mkfs tools and UDisks2, where present.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosfstools, exfatprogs, udisks2")
include(CPack)
