tarvio_sources(JsonReadError.h ProfileModel.h ProfileModel.cpp SignInModel.h SignInModel.cpp
    FileModel.h FileModel.cpp)
