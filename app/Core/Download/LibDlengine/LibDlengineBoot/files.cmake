tarvio_sources(LibdlengineBoot.h LibdlengineBoot.cpp)
