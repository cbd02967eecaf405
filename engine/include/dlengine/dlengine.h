// The exported entry points of libdlengine.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define DLENGINE_EXPORT __declspec(dllexport)
#else
#define DLENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Returned by value: 16 bytes, the port, then the error text (null on success).
typedef struct Start_return {
    int64_t r0;  // port of the local API
    char* r1;    // NUL-terminated UTF-8 error text, or null
} Start_return;

// Starts the engine from a NUL-terminated UTF-8 JSON start configuration. Returns once the
// local API answers. The error text is owned by the engine and is never freed by the caller.
DLENGINE_EXPORT Start_return Start(char* config);

// Stops the engine. Safe to call twice and before any Start.
DLENGINE_EXPORT void Stop(void);

// How serious a logged line is.
enum {
    DLENGINE_LOG_INFO = 1,
    DLENGINE_LOG_WARNING = 2,
    DLENGINE_LOG_ERROR = 3,
};

// Receives one line the engine logs: a DLENGINE_LOG_ level and NUL-terminated UTF-8 text,
// valid only during the call. Called on the engine's own threads, possibly from several at
// once. Lines carry no API token, and a URL in them has no user info or query.
typedef void (*DlengineLogSink)(int32_t level, const char* text);

// Where the engine logs; null (as before any call) logs nothing. Set it before Start to get
// every line; a later call applies to the lines after it.
DLENGINE_EXPORT void SetLogSink(DlengineLogSink sink);

#ifdef __cplusplus
}
#endif
