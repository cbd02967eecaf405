tarvio_sources(SignUpBinding.h SignUpBinding.cpp SignUpController.h SignUpController.cpp
    SignUpProvider.h SignUpProvider.cpp)
tarvio_qml(SignUpScreen.qml)
