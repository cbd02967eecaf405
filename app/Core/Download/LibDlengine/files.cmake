tarvio_sources(StartConfig.h StartConfig.cpp LibdlengineFFi.h LibdlengineFFi.cpp EngineLog.h
    EngineLog.cpp)
