tarvio_sources(BuildSettings.h BuildSettings.cpp WindowManager.h WindowManager.cpp Secrets.h Secrets.cpp storage.h storage.cpp utils.h utils.cpp)
