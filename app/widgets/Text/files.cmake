tarvio_sources(HighlightRuns.h HighlightRuns.cpp HighlightedText.h HighlightedText.cpp)
tarvio_qml(AdjustableText.qml)
