// SDL2, Xlib and libpng, loaded when a window opens or a screenshot is written (see
// base/shared_library.h): the functions of theirs that the back ends (and their tests) call.
#include <SDL.h>
#include <X11/Xlib.h>
#include <png.h>

#include "base/shared_library.h"

namespace torvelim {

namespace {

// These are run-time sonames, whose number marks the binary interface. It has to agree with the
// headers included above, because the calls are compiled against the types and constants of those
// headers: a new major version means changing both together.
constexpr const char* sdlName = "libSDL2-2.0.so.0";
// Xlib keeps its error handlers as state of the loaded library, so a handler set through this name
// acts on SDL's connection only if SDL uses the same loaded copy.
constexpr const char* xlibName = "libX11.so.6";
// The 16 stands for the libpng 1.6 series, the first with the png_image calls forwarded below.
constexpr const char* pngName = "libpng16.so.16";

// Finds one SDL function by its exported name. The result carries no signature, so it must be
// converted to the exact function type before it is called.
void* sdlFunction(const char* name) {
    // A local static is initialised when control first reaches it, and only once even if threads
    // race. If SDL_Init is the first call and SDL_CreateWindow the second, the first opens the
    // library and the second reuses the handle. At namespace scope it would open at program start,
    // even for a run that needs no window.
    static void* const library = openSharedLibrary(sdlName, "the window");
    return sharedLibraryFunction(library, sdlName, name);
}

// Has a handle of its own, so asking for an Xlib function does not open SDL or libpng here.
void* xlibFunction(const char* name) {
    static void* const library = openSharedLibrary(xlibName, "the window");
    return sharedLibraryFunction(library, xlibName, name);
}

// Kept apart from the window's two libraries so that a screenshot can be written without opening
// either of them through this code.
void* pngFunction(const char* name) {
    // Nothing here closes the handle, so function addresses already handed out are not invalidated
    // from this side.
    static void* const library = openSharedLibrary(pngName, "a screenshot");
    return sharedLibraryFunction(library, pngName, name);
}

}  // namespace

}  // namespace torvelim

using torvelim::pngFunction;
using torvelim::sdlFunction;
using torvelim::xlibFunction;

// clang-format off
TORVELIM_FORWARD(SDL_Window*, SDL_CreateWindow,
                 (const char* title, int x, int y, int w, int h, Uint32 flags),
                 (title, x, y, w, h, flags), sdlFunction)
TORVELIM_FORWARD(void, SDL_DestroyWindow, (SDL_Window* window), (window), sdlFunction)
TORVELIM_FORWARD(int, SDL_FillRect, (SDL_Surface* surface, const SDL_Rect* rect, Uint32 colour),
                 (surface, rect, colour), sdlFunction)
TORVELIM_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), (), sdlFunction)
TORVELIM_FORWARD(int, SDL_GetDisplayUsableBounds, (int display, SDL_Rect* rect), (display, rect),
                 sdlFunction)
TORVELIM_FORWARD(const char*, SDL_GetError, (void), (), sdlFunction)
TORVELIM_FORWARD(Uint64, SDL_GetTicks64, (void), (), sdlFunction)
TORVELIM_FORWARD(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window* window), (window), sdlFunction)
TORVELIM_FORWARD(int, SDL_Init, (Uint32 flags), (flags), sdlFunction)
TORVELIM_FORWARD(Uint32, SDL_MapRGB, (const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b),
                 (format, r, g, b), sdlFunction)
TORVELIM_FORWARD(int, SDL_PollEvent, (SDL_Event* event), (event), sdlFunction)
TORVELIM_FORWARD(int, SDL_PushEvent, (SDL_Event* event), (event), sdlFunction)
TORVELIM_FORWARD(void, SDL_Quit, (void), (), sdlFunction)
TORVELIM_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value),
                 sdlFunction)
TORVELIM_FORWARD(void, SDL_SetWindowMinimumSize, (SDL_Window* window, int w, int h),
                 (window, w, h), sdlFunction)
TORVELIM_FORWARD(void, SDL_SetWindowTitle, (SDL_Window* window, const char* title),
                 (window, title), sdlFunction)
TORVELIM_FORWARD(void, SDL_StartTextInput, (void), (), sdlFunction)
TORVELIM_FORWARD(int, SDL_UpdateWindowSurface, (SDL_Window* window), (window), sdlFunction)
TORVELIM_FORWARD(int, SDL_UpdateWindowSurfaceRects,
                 (SDL_Window* window, const SDL_Rect* rects, int count), (window, rects, count),
                 sdlFunction)
TORVELIM_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event* event, int timeout), (event, timeout),
                 sdlFunction)
TORVELIM_FORWARD(Uint32, SDL_WasInit, (Uint32 flags), (flags), sdlFunction)

TORVELIM_FORWARD(XErrorHandler, XSetErrorHandler, (XErrorHandler handler), (handler),
                 xlibFunction)
TORVELIM_FORWARD(XIOErrorHandler, XSetIOErrorHandler, (XIOErrorHandler handler), (handler),
                 xlibFunction)

TORVELIM_FORWARD(int, png_image_write_to_file,
                 (png_imagep image, const char* file, int convert_to_8bit, const void* buffer,
                  png_int_32 row_stride, const void* colormap),
                 (image, file, convert_to_8bit, buffer, row_stride, colormap), pngFunction)
TORVELIM_FORWARD(void, png_image_free, (png_imagep image), (image), pngFunction)
TORVELIM_FORWARD(int, png_image_begin_read_from_file, (png_imagep image, const char* file),
                 (image, file), pngFunction)
TORVELIM_FORWARD(int, png_image_finish_read,
                 (png_imagep image, png_const_colorp background, void* buffer,
                  png_int_32 row_stride, void* colormap),
                 (image, background, buffer, row_stride, colormap), pngFunction)
// clang-format on
