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

#ifdef __cplusplus
}
#endif
