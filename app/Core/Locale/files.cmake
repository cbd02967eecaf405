tarvio_sources(Messages.h Messages.cpp AppLocale.h AppLocale.cpp)
