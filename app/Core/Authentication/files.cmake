tarvio_sources(authentication.h authentication.cpp)
