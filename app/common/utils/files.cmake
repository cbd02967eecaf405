tarvio_sources(AppExit.h AppExit.cpp AppLauncher.h AppLauncher.cpp Update.h Update.cpp VibrationUtils.h VibrationUtils.cpp BuildSettings.h BuildSettings.cpp WindowManager.h WindowManager.cpp Secrets.h Secrets.cpp storage.h storage.cpp utils.h utils.cpp)
tarvio_sources(BaseProvider.h BaseProvider.cpp Reply.h Reply.cpp ServiceNetwork.h ServiceNetwork.cpp
    ReplyDeadline.h ReplyDeadline.cpp ReplyError.h ReplyError.cpp)
tarvio_qml(UpdateConfirmDialog.qml)
tarvio_sources(FileExplorer.h FileExplorer.cpp AppContext.h Connectivity.h Connectivity.cpp
    QuitSignals.h QuitSignals.cpp)
find_package(Qt6 REQUIRED COMPONENTS DBus)
tarvio_libs(Qt6::DBus)
