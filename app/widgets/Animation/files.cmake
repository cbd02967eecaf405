tarvio_sources(StateAnimationState.h StateAnimationState.cpp)
tarvio_qml(ScaleAnimation.qml)
