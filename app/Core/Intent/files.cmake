tarvio_sources(IntentManager.h IntentManager.cpp)
