tarvio_sources(UserProfileData.h UserProfileData.cpp)
tarvio_qml(UserProfile.qml)
