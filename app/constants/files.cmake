tarvio_sources(Constants.h)
