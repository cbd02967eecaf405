#include "Core/Download/LibDlengine/LibdlengineFFi.h"

#include "Core/Download/LibDlengine/EngineLog.h"

#include <stdexcept>
#include <string>

LibdlengineFFi::LibdlengineFFi(std::unique_ptr<LibdlengineBind> libdlengine)
    : _libdlengine(std::move(libdlengine)) {}

qint64 LibdlengineFFi::start(const StartConfig& config) {
    _libdlengine->SetLogSink(&EngineLog::write);
    m_config = config.toJson();  // QByteArray keeps a NUL after its data
    const Start_return result = _libdlengine->Start(m_config.data());
    // r0: the API's port; r1: the engine's error text, null when it started.
    if (result.r1) throw std::runtime_error(std::string(result.r1));
    return result.r0;
}

void LibdlengineFFi::stop() {
    _libdlengine->Stop();
}
