tarvio_sources(QrCodeView.h QrCodeView.cpp QrCodeReader.h QrScanLibrary.h QrScanLibrary.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
tarvio_libs(PkgConfig::QRENCODE)

# Reading QR codes (ZXing) and the camera (QtMultimedia) in a library of their own, loaded by
# QrScanLibrary when a QR page first opens; the client never links it.
find_package(ZXing REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Multimedia Concurrent)
add_library(tarvio_qrscan SHARED ${CMAKE_CURRENT_LIST_DIR}/QrScanEntries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QrCodeReader.h ${CMAKE_CURRENT_LIST_DIR}/QrCodeReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QrFrameScanner.h ${CMAKE_CURRENT_LIST_DIR}/QrFrameScanner.cpp)
set_target_properties(tarvio_qrscan PROPERTIES AUTOMOC ON)
target_include_directories(tarvio_qrscan PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarvio_qrscan PRIVATE ZXing::ZXing Qt6::Multimedia Qt6::Gui Qt6::Concurrent
    tarvio_warnings)
