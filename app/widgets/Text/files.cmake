tarvio_sources(HighlightedText.h HighlightedText.cpp)
tarvio_qml(AdjustableText.qml)
