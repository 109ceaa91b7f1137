# Compiles probes with the include path of a target (the extension library's
# sources, the host, the controller): every header under a private/ folder of
# afx/ and phone/ must be out of reach, by its path from the top and from its
# room, and the public headers the target uses must be in reach.
#
#   cmake -DCXX=<compiler> -DINCLUDES=<dir|dir...> -DSOURCE_DIR=<top> -DWORK_DIR=<dir>
#         [-DPUBLIC=<header|header...>] -P PrivateHeaders.cmake
#
# PUBLIC is the class library's headers and FunSet.h unless given.

set(PROBE_SCRIPT PrivateHeaders.cmake)
set(PROBE_REQUIRED SOURCE_DIR)
include(${CMAKE_CURRENT_LIST_DIR}/../support/CompileProbe.cmake)

function(probe name text result_var)
  compile_probe(${name} "${text}\nint main() { return 0; }\n" rc out)
  set(${result_var} "${rc}" PARENT_SCOPE)
  set(probe_output "${out}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED PUBLIC)
  set(PUBLIC "afx/afxcore.h|afx/afxdb.h|afx/afxwin.h|FunSet.h")
endif()
string(REPLACE "|" ";" PUBLIC "${PUBLIC}")
set(public_text "")
foreach(header IN LISTS PUBLIC)
  string(APPEND public_text "#include <${header}>\n")
endforeach()
probe(public "${public_text}" rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the public headers do not compile with this include path:\n${probe_output}")
endif()

file(GLOB_RECURSE private_headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/afx/*/private/*.h"
     "${SOURCE_DIR}/phone/*/private/*.h")
if(NOT private_headers)
  message(FATAL_ERROR "no private header found under ${SOURCE_DIR}: nothing was checked")
endif()

set(reached "")
set(n 0)
foreach(header IN LISTS private_headers)
  # afx/db/private/OdbcCall.h is also tried as db/private/OdbcCall.h and private/OdbcCall.h.
  string(REGEX MATCH "private/.*" from_room "${header}")
  string(FIND "${header}" "/" slash)
  math(EXPR slash "${slash} + 1")
  string(SUBSTRING "${header}" ${slash} -1 from_afx)
  foreach(path IN ITEMS "${header}" "${from_afx}" "${from_room}")
    # The quoted form searches the same folders after the probe's own, which holds nothing.
    math(EXPR n "${n} + 1")
    probe(private-${n} "#include <${path}>" rc)
    if(rc EQUAL 0)
      list(APPEND reached "<${path}>")
    elseif(NOT probe_output MATCHES "No such file or directory")
      message(FATAL_ERROR "probe #include <${path}> failed for another reason than a missing file:\n${probe_output}")
    endif()
  endforeach()
endforeach()

if(reached)
  list(JOIN reached "\n  " text)
  message(FATAL_ERROR "private headers are in reach:\n  ${text}")
endif()
list(LENGTH private_headers count)
message(STATUS "${count} private headers out of reach, public headers in reach")
