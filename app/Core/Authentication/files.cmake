tarvio_sources(authentication.h authentication.cpp SignedInUser.h SignedInUser.cpp)
