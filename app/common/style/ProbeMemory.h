#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The renderer probe's answers kept between starts, one per display: the OpenGL a display
// offers rarely changes, and the probe, a process of its own that loads the GL driver, costs a
// start most of a second. A start that finds an answer takes it and has it checked later.
class ProbeMemory {
public:
    explicit ProbeMemory(QString file = defaultFile());

    // <the user's cache folder>/renderer.ini
    static QString defaultFile();
    // What names the OpenGL a start is given: the platform plugin, the display, and the
    // variables with which the GL loaders pick another driver.
    static QString displayKey(const QString& platform, const QProcessEnvironment& env);

    // The answer kept for the key (empty: no context could be made), if any.
    std::optional<QString> answer(const QString& key) const;
    void keep(const QString& key, const QString& renderer);
    void forget(const QString& key);

private:
    QString m_file;
};
