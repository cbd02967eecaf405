tarvio_sources(CrashReporter.h CrashReporter.cpp)
