tarvio_sources(
    AppVersion.h AppVersion.cpp
    InstallerCheck.h InstallerCheck.cpp
    UpdateAPIProvider.h UpdateAPIProvider.cpp
    UpdateDownloader.h UpdateDownloader.cpp
    UpdateManager.h UpdateManager.cpp
    UpdateProgress.h
)
