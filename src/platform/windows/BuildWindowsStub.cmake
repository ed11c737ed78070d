# Links the Windows extractor: COMPILER with the arguments of the file
# ARGUMENTS (one a line), into OUTPUT, which must be no larger than LIMIT
# bytes and import KERNEL32 alone. Run by the build and, into other places,
# by the test of reproducibility.
file(STRINGS ${ARGUMENTS} arguments)
execute_process(COMMAND ${COMPILER} ${arguments} -o ${OUTPUT}
  RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "cannot link ${OUTPUT}")
endif()
file(SIZE ${OUTPUT} size)
get_filename_component(name ${OUTPUT} NAME)
if(size GREATER LIMIT)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${name}: ${size} bytes, more than its ${LIMIT}")
endif()
# The names of the DLLs it imports, read from its import directory: each
# import descriptor names one, and only KERNEL32.dll may be named.
file(STRINGS ${OUTPUT} dlls REGEX "^[A-Za-z0-9_-]+\\.[dD][lL][lL]$")
foreach(dll ${dlls})
  string(TOUPPER ${dll} upper)
  if(NOT upper STREQUAL "KERNEL32.DLL")
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "${name} imports ${dll}: only KERNEL32.dll is allowed")
  endif()
endforeach()
message(STATUS "${name}: ${size} bytes (at most ${LIMIT})")
