#pragma once

#include <QList>

#include <QCoro/QCoroTask>

class QString;

// Hands a link to another application registered for its scheme (another download tool for a
// magnet link), never to the web browser.
class AppLauncher {
public:
    // [whether an application can open it, whether it was opened]; throws
    // std::invalid_argument when the text is not a URI.
    static QCoro::Task<QList<bool>> launchURL(const QString& url);
};
