tarvio_sources(SettingManager.h SettingManager.cpp)
