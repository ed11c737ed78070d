# Links one static extractor: COMPILER with the arguments of the file
# ARGUMENTS (one a line), into OUTPUT, which must be no larger than LIMIT
# bytes. Run by the build and, into other places, by the test of
# reproducibility.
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
message(STATUS "${name}: ${size} bytes (at most ${LIMIT})")
