#pragma once

#include "Core/Download/LibDlengine/StartConfig.h"
#include "Core/Download/LibDlengine/ffi/LibdlengineBind.h"

#include <QByteArray>

#include <memory>

// The engine's calls over its binding.
class LibdlengineFFi {
public:
    explicit LibdlengineFFi(std::unique_ptr<LibdlengineBind> libdlengine);

    // Connects the engine's log to client.log (EngineLog), then blocks until the engine serves
    // its API and gives its port. Throws std::runtime_error with the engine's own error text
    // when it does not start.
    qint64 start(const StartConfig& config);
    void stop();

private:
    std::unique_ptr<LibdlengineBind> _libdlengine;
    // The text handed to Start stays alive as long as the library does.
    QByteArray m_config;
};
