tarvio_sources(AppFonts.h AppFonts.cpp ProbeMemory.h ProbeMemory.cpp RendererChoice.h
               RendererChoice.cpp)
tarvio_qml(SoftwareButton.qml SoftwareCheckBox.qml SoftwareElevationEffect.qml SoftwareFeedback.qml
           SoftwareIndicatorLabel.qml SoftwareItemDelegate.qml SoftwareSwitch.qml
           SoftwareToolButton.qml)
