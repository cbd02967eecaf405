tarvio_sources(SingleInstance.h SingleInstance.cpp)
