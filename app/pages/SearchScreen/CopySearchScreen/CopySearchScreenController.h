#pragma once

#include "pages/SearchScreen/ResultList/ResultListController.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>

class CopySearchProvider;

// The keyword page: the result list of one keyword, searched at once, with the home page's
// paging and recommendations but no modes, filters or drawer. One per open keyword page.
class CopySearchScreenController : public ResultListController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
public:
    CopySearchScreenController(CopySearchProvider* provider, QString keyword);

    // Puts the keyword into the field and searches it.
    void onInit() override;

protected:
    ResultListProvider* listProvider() const override;
    QCoro::Task<Reply> requestSearch(QString text, int page) override;
    bool resetsArrow() const override { return false; }
    bool backToTopNeedsRows() const override { return false; }

private:
    QPointer<CopySearchProvider> m_provider;
    QString m_keyword;
};
