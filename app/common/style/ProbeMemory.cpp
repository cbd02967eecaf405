/*
 * Keeps one renderer answer per display key in an INI file through QSettings. displayKey builds
 * the key from the platform name plus each listed driver variable that is set, one per line.
 * settingsKey hashes that key with SHA-1 into a "renderer/" entry. answer, keep and forget each
 * open the file afresh, so only the file path is held between calls.
 */
#include "common/style/ProbeMemory.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace {
// Each is read by Mesa, libglvnd or Qt's GL integration to choose the driver.
constexpr const char* driverVariables[] = {"DISPLAY",
                                           "WAYLAND_DISPLAY",
                                           "LIBGL_ALWAYS_SOFTWARE",
                                           "GALLIUM_DRIVER",
                                           "MESA_LOADER_DRIVER_OVERRIDE",
                                           "LIBGL_DRIVERS_PATH",
                                           "__GLX_VENDOR_LIBRARY_NAME",
                                           "__EGL_VENDOR_LIBRARY_FILENAMES",
                                           "QT_XCB_GL_INTEGRATION",
                                           "QT_OPENGL"};

// Settings keys stay plain letters whatever a display name holds.
QString settingsKey(const QString& key) {
    return QStringLiteral("renderer/") +
           QString::fromLatin1(
               QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}
}  // namespace

ProbeMemory::ProbeMemory(QString file) : m_file(std::move(file)) {}

QString ProbeMemory::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/renderer.ini");
}

// Variables are added in the list's order and only when set, so a variable set to an empty text
// still changes the key. For example, platform "xcb" with DISPLAY set to ":0" gives
// "xcb\nDISPLAY=:0".
QString ProbeMemory::displayKey(const QString& platform, const QProcessEnvironment& env) {
    QString key = platform;
    for (const char* name : driverVariables) {
        const QString variable = QString::fromLatin1(name);
        if (env.contains(variable))
            key += QLatin1Char('\n') + variable + QLatin1Char('=') + env.value(variable);
    }
    return key;
}

std::optional<QString> ProbeMemory::answer(const QString& key) const {
    const QSettings settings(m_file, QSettings::IniFormat);
    const QVariant kept = settings.value(settingsKey(key));
    // An entry that was never kept is invalid and gives none, while a kept empty text is still an
    // answer.
    if (!kept.isValid()) return std::nullopt;
    return kept.toString();
}

void ProbeMemory::keep(const QString& key, const QString& renderer) {
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(settingsKey(key), renderer);
}

void ProbeMemory::forget(const QString& key) {
    QSettings settings(m_file, QSettings::IniFormat);
    settings.remove(settingsKey(key));
}
