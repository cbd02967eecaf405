tarvio_sources(QrCodeView.h QrCodeView.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
tarvio_libs(PkgConfig::QRENCODE)
