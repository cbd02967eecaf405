#pragma once

#include "pages/DetailScreen/DetailController.h"
#include "toolkit/Binding.h"

class FileModel;

// A detail page: its controller and client under the detail id as tag, so that several detail
// pages can stand on the stack at once; gone with the page.
class DetailBinding : public PageBinding<DetailController> {
public:
    static inline const QString page = QStringLiteral("pages/DetailScreen/DetailScreen.qml");

    explicit DetailBinding(QString detailId) : PageBinding(std::move(detailId)) {}
    void dependencies(RouteScope& scope) override;

    // Pushes the detail page of a search result.
    static void open(const FileModel& file);
};
