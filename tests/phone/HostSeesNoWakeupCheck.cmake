# Compiles a host unit that calls the wakeup field's check through the
# exported header: it must fail because the header does not declare the
# function, while the same unit without the call compiles.
#
#   cmake -DCXX=<compiler> -DINCLUDES=<dir|dir...> -DWORK_DIR=<dir> -P HostSeesNoWakeupCheck.cmake

set(PROBE_SCRIPT HostSeesNoWakeupCheck.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/CompileProbe.cmake)

function(compile name body result_var output_var)
  compile_probe(${name} "#include <FunSet.h>\nint main() { ${body} return 0; }\n" rc out)
  set(${result_var} "${rc}" PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

compile(plain "" rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a host unit with the exported header does not compile:\n${out}")
endif()
compile(call "ParseWakeupTime(CString(\"05-07-2024 06:30:00\"));" rc out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the exported header declares ParseWakeupTime, which the library keeps hidden")
endif()
if(NOT out MATCHES "ParseWakeupTime.* was not declared")
  message(FATAL_ERROR "the call failed for another reason than a missing declaration:\n${out}")
endif()
message(STATUS "the exported header does not declare ParseWakeupTime")
