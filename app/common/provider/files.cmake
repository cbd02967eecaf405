tarvio_sources(app.h)
