// What the fuzz targets share: a check that stops the run as a finding when it fails.
#pragma once

#include <cstdio>
#include <cstdlib>

// Unlike assert, kept in every build: a broken promise is a finding like a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
