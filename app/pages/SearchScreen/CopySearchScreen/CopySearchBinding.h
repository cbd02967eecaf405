#pragma once

#include "pages/SearchScreen/CopySearchScreen/CopySearchScreenController.h"
#include "toolkit/Binding.h"

// A keyword page: its controller and client under the keyword as tag, gone with the page.
class CopySearchBinding : public PageBinding<CopySearchScreenController> {
public:
    static inline const QString page =
        QStringLiteral("pages/SearchScreen/CopySearchScreen/CopySearchScreen.qml");

    explicit CopySearchBinding(QString keyword) : PageBinding(std::move(keyword)) {}
    void dependencies(RouteScope& scope) override;

    // Pushes a keyword page for `keyword`.
    static void open(const QString& keyword);
};
