# The Debian package: `cmake --build build --target package` makes build/keyvane_<version>_<arch>.deb.
# Whatever prefix the build was configured with, the package installs under /usr (see the autostart entry in
# dist/CMakeLists.txt for the one file that lands outside it).

# One home for the facts the package, its changelog and the AppStream data share.
set(KEYVANE_APPSTREAM_ID "io.github.keyvane.keyvane") # lower case, as AppStream asks of new ids
set(KEYVANE_RELEASE_DATE "2026-12-17")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${KEYVANE_RELEASE_DATE}"
                OUTPUT_VARIABLE KEYVANE_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Who built the package is its maintainer, found as Debian's own tools find it: DEBFULLNAME and DEBEMAIL, then the
# checkout's git identity. The project has no address of its own to put there.
if(NOT DEFINED CACHE{KEYVANE_PACKAGE_MAINTAINER})
  set(maintainer_name "$ENV{DEBFULLNAME}")
  set(maintainer_address "$ENV{DEBEMAIL}")
  find_program(KEYVANE_GIT git)
  if(KEYVANE_GIT AND (maintainer_name STREQUAL "" OR maintainer_address STREQUAL ""))
    foreach(field name email)
      execute_process(COMMAND ${KEYVANE_GIT} config user.${field} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE git_${field} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endforeach()
    if(maintainer_name STREQUAL "")
      set(maintainer_name "${git_name}")
    endif()
    if(maintainer_address STREQUAL "")
      set(maintainer_address "${git_email}")
    endif()
  endif()
  if(maintainer_name STREQUAL "")
    set(maintainer_name "Keyvane packager")
  endif()
  if(maintainer_address STREQUAL "")
    # A reserved domain says plainly that nobody can be written to; a host-name guess (root@localhost) would be
    # a wrong address, and lintian refuses it.
    set(maintainer_address "packager@keyvane.invalid")
    message(STATUS "Package maintainer: set DEBEMAIL (or git user.email) to put your address in the package")
  endif()
  set(KEYVANE_PACKAGE_MAINTAINER "${maintainer_name} <${maintainer_address}>"
      CACHE STRING "Maintainer field of the Debian package: Name <address>")
endif()

# The shipped programs are linked with Debian's hardening (read-only relocations, bound at start), as
# dpkg-buildflags gives it; sanitizer builds, which ship nothing, keep their own.
find_program(KEYVANE_DPKG_BUILDFLAGS dpkg-buildflags)
if(KEYVANE_DPKG_BUILDFLAGS AND "${KEYVANE_SANITIZE}" STREQUAL "")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${KEYVANE_DPKG_BUILDFLAGS} --get LDFLAGS
                  OUTPUT_VARIABLE hardening_link_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(hardening_link_flags UNIX_COMMAND "${hardening_link_flags}")
  foreach(program keyvane keyvanectl)
    target_link_options(${program} PRIVATE ${hardening_link_flags})
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Keyvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration program for the TALVOR VEDIDA KX7ULTRA keyboard")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEYVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description below the summary, wrapped for dpkg; CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keyvane configures both variants of the TALVOR VEDIDA KX7ULTRA USB gaming
keyboard: it remaps the keys and G-keys of the keyboard's three on-board
profiles, records and edits macros that the keyboard plays by itself, sets
the lighting, switches the active profile and the report rate, and backs the
profiles up to files.
.
The package holds the desktop program, which lives in the notification area,
the command-line tool keyvanectl, and a udev rule that lets the user at the
seat reach the keyboard without root.")

# Libraries come from dpkg-shlibdeps. It cannot see what Qt loads at run time: the platform plugins that draw
# a window on X11 (qt6-qpa-plugins) or Wayland (qt6-wayland), the plugins that read the SVG tray and application
# icons (libqt6svg6), and Qt's own translated texts for file dialogs and standard buttons
# (qt6-translations-l10n, without which they stay in English).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# Used when present: xdg-open shows the help page, bash-completion loads the completion of keyvanectl.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n, xdg-utils, bash-completion")

set(CPACK_STRIP_FILES ON)
# Staged with DESTDIR and the prefix /usr, so that install rules can tell a /usr installation from another one.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm
    ${PROJECT_SOURCE_DIR}/dist/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
