tarvio_sources(Constants.h Constants.cpp)
