// Symbol visibility of the shared library. The library builds with hidden visibility; what a host may
// call is marked TARNBECK_EXPORT.
#ifndef TARNBECK_EXPORT_H_
#define TARNBECK_EXPORT_H_

#if defined(TARNBECK_BUILDING_LIBRARY)
#define TARNBECK_EXPORT __attribute__((visibility("default")))
#else
#define TARNBECK_EXPORT
#endif

#endif  // TARNBECK_EXPORT_H_
