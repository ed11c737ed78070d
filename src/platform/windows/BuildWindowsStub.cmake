# Links the Windows extractor as the Linux ones are linked (COMPILER with the
# arguments of the file ARGUMENTS, one a line, into OUTPUT, no larger than
# LIMIT bytes), and checks that it imports KERNEL32 alone. Run by the build
# and, into other places, by the test of reproducibility.
include(${CMAKE_CURRENT_LIST_DIR}/../linux/BuildStub.cmake)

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
