tarvio_sources(SignInBinding.h SignInBinding.cpp SignInController.h SignInController.cpp
    SignInProvider.h SignInProvider.cpp)
tarvio_qml(SignInScreen.qml)
