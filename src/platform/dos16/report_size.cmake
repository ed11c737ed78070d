# Prints the size of the DOS program after it is linked.
file(SIZE ${STUB} size)
get_filename_component(name ${STUB} NAME)
message(STATUS "${name}: ${size} bytes")
