// The exported entry points over one process-wide Service.
#include "dlengine/dlengine.h"

#include <memory>
#include <mutex>
#include <string>

#include "Service.h"
#include "util/Log.h"

namespace {

// Held by Start and Stop, so neither can create or destroy the Service while the other is running.
std::mutex serviceMutex;
std::unique_ptr<dlengine::Service> service;
std::string lastError;  // what Start hands out stays valid until the next Start

// Port 0 marks a failure. The message is kept in lastError so that the returned pointer outlives
// this call.
Start_return failure(std::string message) {
    lastError = std::move(message);
    return Start_return{0, lastError.data()};
}

}  // namespace

extern "C" Start_return Start(char* config) {
    std::lock_guard lock(serviceMutex);
    // A second Start fails and leaves the running Service untouched.
    if (service) {
        return failure("the engine is already started");
    }
    try {
        service = std::make_unique<dlengine::Service>(
            dlengine::model::StartConfig::parse(config ? config : ""));
        return Start_return{service->port(), nullptr};
    } catch (const std::exception& ex) {
        return failure(ex.what());
    }
}

extern "C" void Stop(void) {
    std::lock_guard lock(serviceMutex);
    // Without a Service this does nothing, and Start may run again afterwards.
    service.reset();
}

extern "C" void SetLogSink(DlengineLogSink sink) {
    dlengine::log::setSink(sink);
}
