tarvio_sources(BtConfig.cpp BtConfig.h CreateTask.cpp CreateTask.h DownloaderConfig.cpp
    DownloaderConfig.h ExtraConfig.cpp ExtraConfig.h ExtraConfigBt.cpp ExtraConfigBt.h FileInfo.cpp
    FileInfo.h HttpConfig.cpp HttpConfig.h Meta.cpp Meta.h Options.cpp
    Options.h OptsExtraHttp.cpp OptsExtraHttp.h Progress.cpp Progress.h ProtocolConfig.cpp
    ProtocolConfig.h ProxyConfig.cpp ProxyConfig.h ReqExtraBt.cpp ReqExtraBt.h Request.cpp Request.h
    ResolveResult.cpp ResolveResult.h Resource.cpp Resource.h Result.h Status.cpp Status.h Task.cpp
    Task.h)
