tarvio_sources(api.h api.cpp Client.h Client.cpp HttpClientException.h HttpClientException.cpp
    ProxyReply.h RequestSlots.h RequestSlots.cpp ResultException.h ResultException.cpp TimeoutException.h TimeoutException.cpp)
