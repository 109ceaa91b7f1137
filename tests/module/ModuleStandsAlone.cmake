# The module room stands on core alone: the dialog layer reads its templates
# through it, never the other way round. Fails when a source or header of
# afx/module includes anything of afx/ui, or its build compiles a source
# from there.
#
#   cmake -DSOURCE_DIR=<top> -P ModuleStandsAlone.cmake

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "ModuleStandsAlone.cmake: SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE files "${SOURCE_DIR}/afx/module/*.h" "${SOURCE_DIR}/afx/module/*.cpp"
     "${SOURCE_DIR}/afx/module/CMakeLists.txt")
if(NOT files)
  message(FATAL_ERROR "no file found under ${SOURCE_DIR}/afx/module")
endif()
set(reached "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "(#include[ \t]*[<\"](afx/ui/|\\.\\./ui/))|(\\.\\./ui/)")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
    list(APPEND reached "${rel}: ${line}")
  endforeach()
endforeach()
if(reached)
  list(JOIN reached "\n  " text)
  message(FATAL_ERROR "afx/module reaches into afx/ui:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of afx/module, none reaching into afx/ui")
