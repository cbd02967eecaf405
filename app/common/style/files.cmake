tarvio_sources(AppFonts.h AppFonts.cpp)
