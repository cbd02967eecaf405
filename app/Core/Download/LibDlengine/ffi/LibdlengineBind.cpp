/*
 * Opens the engine library by absolute path and calls its Start, Stop and SetLogSink entry points.
 * Each entry point is resolved by name on its first call and its pointer is cached in a member.
 * lookup turns a missing symbol into std::runtime_error carrying QLibrary's error text.
 */
#include "Core/Download/LibDlengine/ffi/LibdlengineBind.h"

#include <QDir>

#include <stdexcept>

std::unique_ptr<LibdlengineBind> LibdlengineBind::open(const QString& absolutePath) {
    // A bare name would let the loader pick any library of that name on its search path.
    if (!QDir::isAbsolutePath(absolutePath))
        throw std::runtime_error("the engine library path is not absolute: " +
                                 absolutePath.toStdString());
    auto library = std::make_unique<QLibrary>(absolutePath);
    // When loading fails, QLibrary's own reason becomes the exception text.
    if (!library->load()) throw std::runtime_error(library->errorString().toStdString());
    return std::make_unique<LibdlengineBind>(std::move(library));
}

LibdlengineBind::LibdlengineBind(std::unique_ptr<QLibrary> library)
    : m_library(std::move(library)) {}

QFunctionPointer LibdlengineBind::lookup(const char* name) {
    const QFunctionPointer symbol = m_library->resolve(name);
    if (!symbol) throw std::runtime_error(m_library->errorString().toStdString());
    return symbol;
}

Start_return LibdlengineBind::Start(char* config) {
    // lookup throws before the assignment, so after a failed lookup m_start stays null and the
    // next call tries again. The same holds for Stop and SetLogSink below.
    if (!m_start) m_start = reinterpret_cast<Start_return (*)(char*)>(lookup("Start"));
    return m_start(config);
}

void LibdlengineBind::Stop() {
    if (!m_stop) m_stop = reinterpret_cast<void (*)()>(lookup("Stop"));
    m_stop();
}

void LibdlengineBind::SetLogSink(DlengineLogSink sink) {
    if (!m_setLogSink)
        m_setLogSink = reinterpret_cast<void (*)(DlengineLogSink)>(lookup("SetLogSink"));
    m_setLogSink(sink);
}
