#pragma once

#include "pages/FileBrowserScreen/FileBrowserController.h"
#include "toolkit/Binding.h"

#include <QList>

class DownloadTask;

class FileBrowserBinding : public PageBinding<FileBrowserController> {
public:
    void dependencies(RouteScope& scope) override;

    // Save paths of the tasks the engine writes to now or is about to.
    static QStringList runningSavePaths(const QList<DownloadTask*>& tasks);
};
