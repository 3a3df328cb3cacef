// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: 2026 The shumezimi authors
// Stands in for the C library's fclose in tests, loaded with LD_PRELOAD:
// standard output is closed as usual, but the close reports an input/output
// error, as a file system that reports a failed write only at close does.
#include <cerrno>
#include <cstdio>

#include <dlfcn.h>

extern "C" int fclose(FILE *stream)
{
    using Close = int (*)(FILE *);
    const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
    const bool isOutput = stream == stdout;
    const int result = realClose(stream);
    if (!isOutput)
        return result;
    errno = EIO;
    return EOF;
}
