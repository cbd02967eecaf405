tarvio_sources(VerificationBinding.h VerificationBinding.cpp VerificationController.h
    VerificationController.cpp VerificationProvider.h VerificationProvider.cpp)
tarvio_qml(VerificationScreen.qml)
