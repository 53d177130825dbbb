/* The five functions Ferrule.so exports to its host, with plain C names.
 * A host loads the library by path and looks these names up; this header
 * gives the signatures to use. */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* (user pointer, completed, total); the result is ignored. */
typedef bool (*QLR_ProgressBarCallback)(void* user, uint64_t completed, uint64_t total);

/* 1 on success (also when no conversion is needed), 0 on failure. A
 * conversion that writes the target reports progress after every step it
 * runs, so a 1 with no progress reported means nothing was written. */
typedef uint8_t (*QLR_ConvertSession_t)(const char* source_path, const char* target_path,
                                        const char* target_app_id, int target_major,
                                        int target_minor);
/* 1 unless an error occurred; the outputs say whether the conversion is
 * supported and needed. */
typedef uint8_t (*QLR_GetSessionCompatibilityStatus_t)(const char* source_path,
                                                       const char* target_app_id,
                                                       int target_major, int target_minor,
                                                       bool* is_supported,
                                                       bool* needs_conversion);
/* Code -1 after a failure, 0 otherwise; the text (library-owned) or NULL. */
typedef void (*QLR_GetLastError_t)(int* code, const char** text);
/* NULL buffer: size := length + 1 (0 without notes). A buffer larger than
 * the text receives it with its NUL. */
typedef void (*QLR_GetPostConversionNotes_t)(char* buffer, int* size);
typedef void (*QLR_SetProgressBarCallback_t)(QLR_ProgressBarCallback callback, void* user);

#ifdef __cplusplus
}
#endif
