# What `cmake --install` puts where (GNUInstallDirs, CMAKE_INSTALL_PREFIX and
# DESTDIR are honoured), in three components that become the Debian packages:
#
#   runtime  libTolvane.so.1 and libafx.so.1                          (libtolvane1)
#   dev      the public headers, the development links, the CMake
#            package Tolvane and tolvane.pc                          (libtolvane-dev)
#   tools    the programs, their man pages, the table definitions
#            and the sample hotel under share/tolvane                (tolvane-tools)
#
# A program joins the install with one line in the top CMakeLists.txt:
#
#   tolvane_install_program(<target> MAN <page.1.in>)
#
# which installs the program into bin/ and its page into share/man/man1,
# with @PROJECT_VERSION@ filled in and compressed.

include(CMakePackageConfigHelpers)

set(TOLVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tolvane")
set(TOLVANE_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/tolvane")

# The libraries, with their development links in the dev component.
install(TARGETS afx Tolvane
  EXPORT TolvaneTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          COMPONENT runtime
          NAMELINK_COMPONENT dev)

# The CMake package: Tolvane::Tolvane and Tolvane::afx.
install(EXPORT TolvaneTargets
  NAMESPACE Tolvane::
  DESTINATION "${TOLVANE_INSTALL_CMAKEDIR}"
  COMPONENT dev)
configure_package_config_file(cmake/TolvaneConfig.cmake.in
  "${PROJECT_BINARY_DIR}/package/TolvaneConfig.cmake"
  INSTALL_DESTINATION "${TOLVANE_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/TolvaneConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/package/TolvaneConfig.cmake"
  "${PROJECT_BINARY_DIR}/package/TolvaneConfigVersion.cmake"
  DESTINATION "${TOLVANE_INSTALL_CMAKEDIR}"
  COMPONENT dev)

# tolvane.pc, which finds its prefix from where it lies, so that a tree
# installed into a staging folder is used where it is.
file(RELATIVE_PATH TOLVANE_PC_TO_PREFIX
  "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" TOLVANE_PC_TO_PREFIX "${TOLVANE_PC_TO_PREFIX}")
configure_file(cmake/tolvane.pc.in "${PROJECT_BINARY_DIR}/package/tolvane.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/tolvane.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT dev)

# The table definitions per engine and the sample hotel.
install(FILES
  "${TOLVANE_TABLES_SQL_DIR}/sqlite.sql" "${TOLVANE_TABLES_SQL_DIR}/postgresql.sql"
  "${TOLVANE_TABLES_SQL_DIR}/mariadb.sql" db/sample.sql
  DESTINATION "${TOLVANE_INSTALL_DATADIR}"
  COMPONENT tools)

find_program(TOLVANE_GZIP gzip REQUIRED)

function(tolvane_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "MAN" "")
  if(NOT ARG_MAN)
    message(FATAL_ERROR "tolvane_install_program(${target}): a program is installed with its man page (MAN)")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)

  get_filename_component(source "${ARG_MAN}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  get_filename_component(name "${source}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  string(REGEX MATCH "[0-9]$" section "${name}")
  set(page "${PROJECT_BINARY_DIR}/man/${name}")
  set(gz "${page}.gz")
  configure_file("${source}" "${page}" @ONLY)
  # -n keeps the name and time out of the archive: the same page gives the same bytes.
  add_custom_command(OUTPUT "${gz}"
    COMMAND "${TOLVANE_GZIP}" -9 -n -c "${page}" > "${gz}"
    DEPENDS "${page}"
    COMMENT "Compressing the man page ${name}"
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS "${gz}")
  install(FILES "${gz}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}" COMPONENT tools)
endfunction()
