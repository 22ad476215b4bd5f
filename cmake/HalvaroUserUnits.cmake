# Run by `cmake --install` (the prefix is known only then): installs the
# systemd user units where the user manager looks for those of the prefix,
# with ExecStart= naming the installed halvaro-batch by its whole path.
#   /usr, /usr/local   PREFIX/lib/systemd/user, which systemd searches
#   any other prefix   PREFIX/share/systemd/user: for ~/.local that is
#                      ~/.local/share/systemd/user ($XDG_DATA_HOME), for
#                      others it is found when PREFIX/share is among
#                      $XDG_DATA_DIRS, as the desktop entry and icons are
# Expects halvaro_units_source, halvaro_build_dir, halvaro_bindir and
# halvaro_datadir (the last two relative to the prefix).
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(unit_dir "${prefix}/lib/systemd/user")
else()
    set(unit_dir "${prefix}/${halvaro_datadir}/systemd/user")
endif()
set(HALVARO_BATCH_PROGRAM "${prefix}/${halvaro_bindir}/halvaro-batch")
configure_file("${halvaro_units_source}/halvaro-batch.service.in"
    "${halvaro_build_dir}/units/halvaro-batch.service" @ONLY)
file(INSTALL "${halvaro_build_dir}/units/halvaro-batch.service"
    "${halvaro_units_source}/halvaro-batch.timer"
    DESTINATION "${unit_dir}")
