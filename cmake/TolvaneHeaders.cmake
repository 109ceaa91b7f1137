# Public and private headers.
#
# A header that a host or the extension library may include is public; a
# header that only its own room's sources use lives in a private/ folder
# beside them (afx/db/private/OdbcCall.h) and is never installed.
#
# The public headers are gathered into one folder of the build tree,
# TOLVANE_PUBLIC_INCLUDE_DIR, laid out as the installed include folder
# (<prefix>/include/tolvane):
#
#   afx/afxwin.h, afx/core/CString.h, ...   every afx/ header outside a private/ folder
#   FunSet.h                                 the extension library's exported class
#
# Each entry there is a symbolic link to the header in the source tree, so an
# edit is seen at once and a compiler reaching the same header through two
# paths still reads it once. Targets that link afx or Tolvane get that folder
# and no other part of the source tree on their include path, so they see
# exactly what an installed host sees.
#
#   tolvane_public_headers(<base-dir> <header>...)
#
# Adds the headers, named relative to <base-dir>, to the folder and to the
# install rules, keeping their paths below <base-dir>.

set(TOLVANE_INCLUDE_SUBDIR tolvane)
set(TOLVANE_PUBLIC_INCLUDE_DIR "${PROJECT_BINARY_DIR}/include/${TOLVANE_INCLUDE_SUBDIR}")
set(TOLVANE_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/${TOLVANE_INCLUDE_SUBDIR}")

# Laid anew on every configure, so that a header moved into private/ or
# removed does not linger.
file(REMOVE_RECURSE "${TOLVANE_PUBLIC_INCLUDE_DIR}")
file(MAKE_DIRECTORY "${TOLVANE_PUBLIC_INCLUDE_DIR}")

function(tolvane_public_headers base_dir)
  foreach(header IN LISTS ARGN)
    get_filename_component(subdir "${header}" DIRECTORY)
    set(link "${TOLVANE_PUBLIC_INCLUDE_DIR}/${header}")
    get_filename_component(link_dir "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${link_dir}")
    file(CREATE_LINK "${base_dir}/${header}" "${link}" SYMBOLIC)
    install(FILES "${base_dir}/${header}"
            DESTINATION "${TOLVANE_INSTALL_INCLUDEDIR}/${subdir}"
            COMPONENT dev)
  endforeach()
endfunction()

# The include folder a target gets by linking a Tolvane library: the
# gathered headers in the build tree, the installed folder once installed.
function(tolvane_public_include_directories target)
  target_include_directories(${target} INTERFACE
    "$<BUILD_INTERFACE:${TOLVANE_PUBLIC_INCLUDE_DIR}>"
    "$<INSTALL_INTERFACE:${TOLVANE_INSTALL_INCLUDEDIR}>")
endfunction()
