tarvio_sources(TaskSnapshot.h TaskSnapshot.cpp TaskWatcher.h TaskWatcher.cpp
    WatchedTask.h)
