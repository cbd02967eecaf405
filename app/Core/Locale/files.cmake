tarvio_sources(Messages.h Messages.cpp)
