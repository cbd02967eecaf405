tarvio_sources(SearchScreenData.h SearchScreenData.cpp SortByExtension.h SortByExtension.cpp
    MaxContentSizeExtension.h MaxContentSizeExtension.cpp)
