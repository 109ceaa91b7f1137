# Debian packages from the install components (`make package` in the build
# folder, or `cpack -G DEB`):
#
#   libtolvane1     runtime  the two shared libraries
#   libtolvane-dev  dev      headers, development links, CMake and pkg-config files
#   tolvane-tools   tools    the programs, their man pages, share/tolvane
#
# dpkg-shlibdeps computes what each package needs of the system; the
# packages' need of each other is stated here, to the exact version.

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "Tolvane developers")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hotel front-desk dialog for guest telephone services")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_COMPONENTS_GROUPING IGNORE)
# Debian paths: /usr, whatever prefix a plain install uses. The packaged
# programs and libraries carry no debugging symbols.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries of this build, which the other packages need and which no
# installed package provides yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${PROJECT_BINARY_DIR}/afx" "${PROJECT_BINARY_DIR}/phone/Quenby")
set(tolvane_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtolvane1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "hotel front-desk dialog for guest telephone services - libraries
 libTolvane.so.1 gives a front-desk application one dialog, CFuncSet, for the
 telephone services of a guest extension: check-in state, call grade, wakeup
 call, message lamp, do-not-disturb, room phone password and room status. It
 reads the phone tables over ODBC and queues one command row per changed
 property for the phone-switch controller.

 libafx.so.1 is the class-library layer the dialog stands on, over Qt Widgets
 and unixODBC.")
# The shlibs file tells dpkg-shlibdeps of other packages which package
# provides the two libraries; the trigger lets ldconfig run once the files
# are in place. Written here rather than by CPack, which would add
# maintainer scripts that call ldconfig themselves.
file(WRITE "${PROJECT_BINARY_DIR}/debian/libtolvane1/shlibs"
  "libTolvane ${PROJECT_VERSION_MAJOR} libtolvane1 (= ${tolvane_deb_version})\n"
  "libafx ${PROJECT_VERSION_MAJOR} libtolvane1 (= ${tolvane_deb_version})\n")
file(WRITE "${PROJECT_BINARY_DIR}/debian/libtolvane1/triggers" "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  "${PROJECT_BINARY_DIR}/debian/libtolvane1/shlibs"
  "${PROJECT_BINARY_DIR}/debian/libtolvane1/triggers")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtolvane-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtolvane1 (= ${tolvane_deb_version})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "hotel front-desk dialog for guest telephone services - development files
 The headers a host application includes to run the CFuncSet dialog on its own
 ODBC connection, with the CMake package Tolvane (Tolvane::Tolvane,
 Tolvane::afx) and the pkg-config file tolvane.pc.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tolvane-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libtolvane1 (= ${tolvane_deb_version}), adduser")
# phonectl as a system service: its own system user (made by postinst, kept
# on purge as Debian keeps system users), its configuration as a conffile in
# /etc/tolvane readable by root and that user only, and the unit where
# systemd looks, enabled by the administrator, never by the package. These
# files are the package's alone: a plain install writes nothing outside its
# prefix.
install(FILES controller/share/phonectl.service
  DESTINATION /lib/systemd/system COMPONENT tools EXCLUDE_FROM_ALL)
# The shipped file holds no secret; postinst's statoverride makes it the
# user's, mode 0600, before anyone writes one into it, and dpkg keeps that
# for every later version of the file.
install(FILES controller/share/phonectl.conf.example
  DESTINATION /etc/tolvane RENAME phonectl.conf
  COMPONENT tools EXCLUDE_FROM_ALL)
file(WRITE "${PROJECT_BINARY_DIR}/debian/tolvane-tools/conffiles" "/etc/tolvane/phonectl.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# CPack takes a maintainer script by its file name.
foreach(script postinst postrm)
  configure_file(packaging/debian/tolvane-tools.${script} "${PROJECT_BINARY_DIR}/debian/tolvane-tools/${script}" COPYONLY)
endforeach()
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA
  "${PROJECT_BINARY_DIR}/debian/tolvane-tools/conffiles"
  "${PROJECT_BINARY_DIR}/debian/tolvane-tools/postinst"
  "${PROJECT_BINARY_DIR}/debian/tolvane-tools/postrm")
# The embedded engine's ODBC driver and the font for the Chinese texts; the
# server engines' drivers when the desks share a database.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "libsqliteodbc, fonts-wqy-microhei")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "hotel front-desk dialog for guest telephone services - programs
 frontdesk runs the guest-extension dialog once on an ODBC data source;
 phonedb creates the phone tables (SQLite, PostgreSQL or MariaDB), loads a
 hotel's rooms and grades, sets operators' pass words and lists the queued
 commands; phonectl, the phone-switch controller, carries the queue out over
 a FIAS link; fias-exchange simulates an exchange for trials. The table
 definitions and the sample data are in /usr/share/tolvane.")

# Every package carries its copyright and changelog under
# /usr/share/doc/<package>, as Debian packages do.
find_program(TOLVANE_GZIP gzip REQUIRED)
foreach(component runtime dev tools)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(docdir "${PROJECT_BINARY_DIR}/debian/${package}")
  file(MAKE_DIRECTORY "${docdir}")
  configure_file(packaging/debian/changelog.in "${docdir}/changelog.Debian" @ONLY)
  add_custom_command(OUTPUT "${docdir}/changelog.Debian.gz"
    COMMAND "${TOLVANE_GZIP}" -9 -n -c "${docdir}/changelog.Debian" > "${docdir}/changelog.Debian.gz"
    DEPENDS "${docdir}/changelog.Debian"
    VERBATIM)
  add_custom_target(debian_${component}_changelog ALL DEPENDS "${docdir}/changelog.Debian.gz")
  install(FILES packaging/debian/copyright "${docdir}/changelog.Debian.gz"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}"
    COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()
include(CPack)
