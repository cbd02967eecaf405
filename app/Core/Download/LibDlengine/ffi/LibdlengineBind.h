#pragma once

#include <QLibrary>
#include <QString>

#include <dlengine/dlengine.h>

#include <memory>

static_assert(sizeof(Start_return) == 16);

// The entry points of the opened engine library, each looked up on first use.
class LibdlengineBind {
public:
    // Opens the library at an absolute path; throws std::runtime_error when it cannot.
    static std::unique_ptr<LibdlengineBind> open(const QString& absolutePath);
    explicit LibdlengineBind(std::unique_ptr<QLibrary> library);

    // Each throws std::runtime_error when the library lacks the entry point.
    Start_return Start(char* config);
    void Stop();
    void SetLogSink(DlengineLogSink sink);

private:
    QFunctionPointer lookup(const char* name);

    // Never unloaded: the engine's threads run inside it until the process ends.
    std::unique_ptr<QLibrary> m_library;
    Start_return (*m_start)(char*) = nullptr;
    void (*m_stop)() = nullptr;
    void (*m_setLogSink)(DlengineLogSink) = nullptr;
};
