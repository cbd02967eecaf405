tarvio_sources(Events.h EventManager.h EventManager.cpp)
