// Libraries that only some runs need (the window's, the screenshots', the figures'), opened when
// first used instead of at every start of the program: a run that lists or fits a file starts
// without loading them and their dozens of dependencies.
//
// A folder that needs one declares the library's functions it calls as forwarders (see
// TORVELIM_FORWARD), which take the library's own function on their first call.
#pragma once

#include <dlfcn.h>

#include <string>

#include "base/failure.h"

namespace torvelim {

// The library of that name (its soname, e.g. "libSDL2-2.0.so.0") opened; one that cannot be
// opened stops the program with one line naming it and what it is needed for.
inline void* openSharedLibrary(const char* soname, const char* neededFor) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        fail(std::string("Cannot load ") + soname + ", which " + neededFor + " needs (" +
             (reason ? reason : "not found") + ")");
    }
    return library;
}

// A function of an open library; one it lacks stops the program with one line.
inline void* sharedLibraryFunction(void* library, const char* soname, const char* name) {
    void* function = dlsym(library, name);
    if (!function) fail(std::string("Cannot load ") + name + " from " + soname);
    return function;
}

}  // namespace torvelim

// Defines the C function `name` of a library as one that calls the library's own function,
// which `find(name)` gives (a function returning void*) on the first call. The parameters are
// written out as the library's header declares them; the compiler checks them against it.
#define TORVELIM_FORWARD(result, name, parameters, arguments, find)                    \
    extern "C" result name parameters {                                                \
        static const auto function = reinterpret_cast<decltype(&::name)>(find(#name)); \
        return function arguments;                                                     \
    }
