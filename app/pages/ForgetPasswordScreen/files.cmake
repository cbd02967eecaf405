tarvio_sources(ForgotPasswordBinding.h ForgotPasswordBinding.cpp ForgotPasswordController.h
    ForgotPasswordController.cpp ForgotPasswordProvider.h ForgotPasswordProvider.cpp)
tarvio_qml(ForgotPasswordScreen.qml)
