tarvio_sources(Logger.h Logger.cpp LogManager.h LogManager.cpp LogAreas.h LogAreas.cpp)
