# What `cmake --install` puts where: the two programs, the desktop entry, the
# AppStream metadata, the icons, the man pages and the README (compressed, as
# Debian wants them) and the systemd user units for timed runs (installed,
# not enabled).
include(GNUInstallDirs)

set(HALVARO_APP_ID example.halvaro.Halvaro)
set(data ${PROJECT_SOURCE_DIR}/data)

install(TARGETS halvaro-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET halvaro)
    install(TARGETS halvaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${data}/${HALVARO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${data}/${HALVARO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${data}/icons/halvaro.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${HALVARO_APP_ID}.svg)
    install(FILES ${data}/icons/halvaro.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME ${HALVARO_APP_ID}.png)
endif()

# Compressed at build time: `gzip -n` leaves out the name and time, so the
# result depends on the text alone.
function(halvaro_compressed out source)
    get_filename_component(name ${source} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
        COMMAND gzip -9nc ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    set(${out} ${compressed} PARENT_SCOPE)
endfunction()

halvaro_compressed(man_halvaro ${PROJECT_SOURCE_DIR}/doc/man/halvaro.1)
halvaro_compressed(man_batch ${PROJECT_SOURCE_DIR}/doc/man/halvaro-batch.1)
halvaro_compressed(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
halvaro_compressed(readme ${PROJECT_SOURCE_DIR}/README.md)
add_custom_target(halvaro_compressed_docs ALL
    DEPENDS ${man_halvaro} ${man_batch} ${changelog} ${readme})
install(FILES ${man_halvaro} ${man_batch} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Where the user manager finds them depends on the prefix given to `cmake --install`.
install(CODE "
    set(halvaro_units_source \"${data}/systemd\")
    set(halvaro_build_dir \"${PROJECT_BINARY_DIR}\")
    set(halvaro_bindir \"${CMAKE_INSTALL_BINDIR}\")
    set(halvaro_datadir \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/HalvaroUserUnits.cmake\")
")

# The licence as Debian states it (the full text is in LICENSE and on every
# Debian system), the package's change log and the README (installing, timed
# backups, exit codes), in a folder named after the package as Debian wants it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} ${readme}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/halvaro)
