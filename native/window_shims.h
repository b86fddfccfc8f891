/* Window and application changes that may raise, behind a C boundary: an
 * exception inside becomes a return value of 1 and its text in errbuf (cut to
 * errlen - 1 bytes, always zero-terminated). */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* window: a nolu::platform::Window. Sets (join != 0) or clears joining every
 * workspace in the window's behaviour word, keeping the other bits. old_out
 * and new_out may be null. Returns 0, or 1 on an exception. */
__attribute__((visibility("default"))) int nolu_set_collection_behavior(
    void* window, int join, uint64_t* old_out, uint64_t* new_out, char* errbuf, int errlen);

/* app: a nolu::Application. Sets the presentation options and reads them back
 * into readback_out (may be null). Returns 0, or 1 on an exception. */
__attribute__((visibility("default"))) int nolu_set_presentation_options(
    void* app, uint64_t options, uint64_t* readback_out, char* errbuf, int errlen);

#ifdef __cplusplus
}
#endif
