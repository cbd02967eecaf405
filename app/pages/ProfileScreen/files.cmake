tarvio_sources(ProfileBinding.h ProfileController.h ProfileController.cpp ProfileProvider.h
    ProfileProvider.cpp ProfileSync.h ProfileSync.cpp)
tarvio_qml(ProfileScreen.qml)
