# Debian's hardening, as dpkg-buildflags gives it with every feature on:
# fortified functions, a strong stack protector, format checks, relro and
# immediate binding; PIE is the compiler's default. Its -g and -O2 are left to
# the build type. Debug builds go without (fortify needs optimisation), and so
# do the sanitizer builds, which bring checks of their own.
option(HALVARO_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(HALVARO_DPKG_BUILDFLAGS dpkg-buildflags)
if(HALVARO_HARDENING AND HALVARO_DPKG_BUILDFLAGS AND NOT HALVARO_SANITIZE AND NOT HALVARO_TSAN)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                "DEB_${kind}_MAINT_STRIP=-g -O2" ${HALVARO_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(hardening_${kind} UNIX_COMMAND "${flags}")
    endforeach()
    set(optimised "$<NOT:$<CONFIG:Debug>>")
    target_compile_options(halvaro_build_settings INTERFACE
        "$<${optimised}:${hardening_CPPFLAGS};${hardening_CXXFLAGS}>")
    target_link_options(halvaro_build_settings INTERFACE "$<${optimised}:${hardening_LDFLAGS}>")
endif()
