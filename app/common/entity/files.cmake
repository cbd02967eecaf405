tarvio_sources(AppUpdate.h AppUpdate.cpp JsonReadError.h ProfileModel.h ProfileModel.cpp SignInModel.h
    SignInModel.cpp FileModel.h FileModel.cpp HighlightRuns.h HighlightRuns.cpp JsonFields.h
    JsonFields.cpp)
