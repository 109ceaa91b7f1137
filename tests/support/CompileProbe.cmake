# What a script that compiles probe units needs (included by the header
# probes run with cmake -P): the variables it was given checked, the include
# path turned into flags, and compile_probe(), which compiles one unit with
# the compiler and include path of a target and reports how it went.
#
# Before including it, set PROBE_SCRIPT to the script's name and
# PROBE_REQUIRED to the variables it must be given (CXX, INCLUDES and
# WORK_DIR always).

foreach(var CXX INCLUDES WORK_DIR ${PROBE_REQUIRED})
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${PROBE_SCRIPT}: ${var} is not set")
  endif()
endforeach()

set(probe_flags -std=c++17 -fsyntax-only)
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
foreach(dir IN LISTS INCLUDES)
  list(APPEND probe_flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}")

# Compiles WORK_DIR/<name>.cpp holding text; result_var gets the compiler's
# exit code and output_var what it printed.
function(compile_probe name text result_var output_var)
  set(src "${WORK_DIR}/${name}.cpp")
  file(WRITE "${src}" "${text}")
  execute_process(COMMAND "${CXX}" ${probe_flags} "${src}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} "${rc}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()
