tarvio_sources(LibdlengineBind.h LibdlengineBind.cpp)
