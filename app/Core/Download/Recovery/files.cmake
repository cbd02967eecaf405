tarvio_sources(EngineHandback.h EngineHandback.cpp)
