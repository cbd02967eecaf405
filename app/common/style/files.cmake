tarvio_sources(AppFonts.h AppFonts.cpp RendererChoice.h RendererChoice.cpp)
tarvio_qml(SoftwareElevationEffect.qml)
