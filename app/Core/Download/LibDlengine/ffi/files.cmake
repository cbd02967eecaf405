tarvio_sources(LibdlengineBind.h LibdlengineBind.cpp)
tarvio_libs(dlengine_headers)
