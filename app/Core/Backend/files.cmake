tarvio_sources(BackendError.h BackendError.cpp Envelope.h Envelope.cpp JsonInteger.h JsonInteger.cpp ResourceRecord.h ResourceRecord.cpp
    ResourceStore.h SqliteResourceStore.h SqliteResourceStore.cpp BackendAPIProvider.h
    BackendAPIProvider.cpp BackendManager.h BackendManager.cpp)
