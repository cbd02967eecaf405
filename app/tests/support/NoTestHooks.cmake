# Fails when the client executable BINARY carries a test hook's name.
file(STRINGS "${BINARY}" found REGEX "TARVIO_START_(ROUTE|ARG)")
if(found)
    message(FATAL_ERROR "${BINARY} carries test hooks: ${found}")
endif()
