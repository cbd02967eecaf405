tarvio_sources(RoundImage.h RoundImage.cpp)
