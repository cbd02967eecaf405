tarvio_sources(QrCodeView.h QrCodeView.cpp QrCodeReader.h QrCodeReader.cpp QrFrameScanner.h
    QrFrameScanner.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
find_package(ZXing REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
tarvio_libs(PkgConfig::QRENCODE ZXing::ZXing Qt6::Multimedia)
