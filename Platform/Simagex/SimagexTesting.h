/*
 * Simagex: what tests may reach beyond the plain interface.
 */
#ifndef SIMAGEX_TESTING_H
#define SIMAGEX_TESTING_H

#include "Simagex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called by a decoder with each image's path just before it decodes it;
 * it may hold the decoder there (an image slow to decode). NULL: none. */
typedef void (*SimagexDecodeHook)(const char* path, void* context);
SIMAGEX_EXPORT void SimagexSetDecodeHookForTesting(SimagexDecodeHook hook, void* context);

/* Called by a decoder with each image's path once it has read the image,
 * before the image reaches the groups and their report. NULL: none. */
SIMAGEX_EXPORT void SimagexSetDecodedHookForTesting(SimagexDecodeHook hook, void* context);

/* Called by a decoder with each image's path before it opens the image;
 * a non-zero answer fails the image as an open failing with that errno
 * value would (a folder locked after the walk). NULL: none. */
typedef int (*SimagexOpenErrorHook)(const char* path, void* context);
SIMAGEX_EXPORT void SimagexSetOpenErrorForTesting(SimagexOpenErrorHook hook, void* context);

/* The bytes of decoded pixels that the decoders may hold at once; 0 gives
 * back the library's own bound. */
SIMAGEX_EXPORT void SimagexSetDecodeBudgetForTesting(uint64_t bytes);

/* Decoders of every search still running, also those a stopped search
 * left to end by themselves. */
SIMAGEX_EXPORT int SimagexDecodersRunning(void);

/* Called with each image's path and the process id of the worker decoding
 * it, once the worker has it in hand (a test may end the worker there).
 * NULL: none. */
typedef void (*SimagexWorkerHook)(const char* path, int worker, void* context);
SIMAGEX_EXPORT void SimagexSetWorkerHookForTesting(SimagexWorkerHook hook, void* context);

/* The memory a worker gets beyond its own size for any picture, whatever
 * the picture was granted; 0 gives back the grant. */
SIMAGEX_EXPORT void SimagexSetWorkerMemoryForTesting(uint64_t bytes);

/* The processor time a worker may spend on one picture; 0 gives back the
 * library's own limit. */
SIMAGEX_EXPORT void SimagexSetDecodeSecondsForTesting(double seconds);

/* Decoding workers running now for the searches, busy or idle. */
SIMAGEX_EXPORT int SimagexWorkersRunning(void);

#ifdef __cplusplus
}
#endif

#endif /* SIMAGEX_TESTING_H */
