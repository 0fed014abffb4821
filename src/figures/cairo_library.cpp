// cairo, loaded when the first figure is drawn (see base/shared_library.h): the functions of
// it that the figures call.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include "base/shared_library.h"

namespace {

// Puts functions with cairo's own names and signatures between the drawing code and the shared
// library. Each TORVELIM_FORWARD entry gives a return type, a name, the typed parameters, the same
// parameters as bare arguments, and cairoFunction as the way to the real address. The cairo
// headers supply the types and prototypes, so an entry has to agree with them in order and type.
// All entries share the one library handle kept inside cairoFunction. The file name here carries
// the library's binary interface number, 2, which has to fit the headers compiled against.
constexpr const char* cairoName = "libcairo.so.2";

// Turns the name of a cairo function into its address in two steps: get the shared handle, then
// look the name up in it. The result is an untyped pointer, so nothing here can check that the
// signature it is later called with is the right one; that rests on the entry which passes the
// name. The name must be spelled exactly as the library exports it.
void* cairoFunction(const char* name) {
    // A static inside the function is initialised when control first passes here, not at program
    // start, so a run that draws nothing does not need the library. If cairo_create is the first
    // name asked for and cairo_move_to the second, the first call opens the library and the second
    // only reads the stored handle. The language makes threads that arrive during the opening wait
    // for it, and an initialiser left by an exception is run again on the next call. As a
    // namespace-level variable it would lose this delay.
    static void* const library = torvelim::openSharedLibrary(cairoName, "a figure");
    // The file name goes along with the handle, and it is the same constant that was used for
    // opening, so both calls speak of one library. The address found is not kept here: asking
    // twice for "cairo_fill" makes two lookups.
    return torvelim::sharedLibraryFunction(library, cairoName, name);
}

}  // namespace

// clang-format off
TORVELIM_FORWARD(void, cairo_arc,
                 (cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2),
                 (cr, xc, yc, radius, angle1, angle2), cairoFunction)
TORVELIM_FORWARD(void, cairo_close_path, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_fill, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(cairo_pattern_t*, cairo_get_source, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_pattern_destroy, (cairo_pattern_t* pattern), (pattern), cairoFunction)
TORVELIM_FORWARD(cairo_pattern_t*, cairo_pattern_reference, (cairo_pattern_t* pattern), (pattern), cairoFunction)
TORVELIM_FORWARD(void, cairo_set_source, (cairo_t* cr, cairo_pattern_t* source), (cr, source), cairoFunction)
TORVELIM_FORWARD(cairo_surface_t*, cairo_image_surface_create_from_png, (const char* filename), (filename), cairoFunction)
TORVELIM_FORWARD(unsigned char*, cairo_image_surface_get_data, (cairo_surface_t* surface), (surface), cairoFunction)
TORVELIM_FORWARD(cairo_format_t, cairo_image_surface_get_format, (cairo_surface_t* surface), (surface), cairoFunction)
TORVELIM_FORWARD(int, cairo_image_surface_get_stride, (cairo_surface_t* surface), (surface), cairoFunction)
TORVELIM_FORWARD(int, cairo_image_surface_get_width, (cairo_surface_t* surface), (surface), cairoFunction)
TORVELIM_FORWARD(int, cairo_image_surface_get_height, (cairo_surface_t* surface), (surface), cairoFunction)
TORVELIM_FORWARD(void, cairo_surface_flush, (cairo_surface_t* surface), (surface), cairoFunction)
TORVELIM_FORWARD(cairo_t*, cairo_create, (cairo_surface_t* target), (target), cairoFunction)
TORVELIM_FORWARD(void, cairo_destroy, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_fill_preserve, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(cairo_surface_t*, cairo_image_surface_create,
                 (cairo_format_t format, int width, int height), (format, width, height),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_line_to, (cairo_t* cr, double x, double y), (cr, x, y),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_move_to, (cairo_t* cr, double x, double y), (cr, x, y),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_new_sub_path, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_paint, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(cairo_surface_t*, cairo_pdf_surface_create_for_stream,
                 (cairo_write_func_t write, void* closure, double width, double height),
                 (write, closure, width, height), cairoFunction)
TORVELIM_FORWARD(void, cairo_rectangle,
                 (cairo_t* cr, double x, double y, double width, double height),
                 (cr, x, y, width, height), cairoFunction)
TORVELIM_FORWARD(void, cairo_restore, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_rotate, (cairo_t* cr, double angle), (cr, angle), cairoFunction)
TORVELIM_FORWARD(void, cairo_save, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_scale, (cairo_t* cr, double sx, double sy), (cr, sx, sy),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_select_font_face,
                 (cairo_t* cr, const char* family, cairo_font_slant_t slant,
                  cairo_font_weight_t weight),
                 (cr, family, slant, weight), cairoFunction)
TORVELIM_FORWARD(void, cairo_set_dash,
                 (cairo_t* cr, const double* dashes, int count, double offset),
                 (cr, dashes, count, offset), cairoFunction)
TORVELIM_FORWARD(void, cairo_set_font_size, (cairo_t* cr, double size), (cr, size),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_set_line_width, (cairo_t* cr, double width), (cr, width),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_set_source_rgb, (cairo_t* cr, double red, double green, double blue),
                 (cr, red, green, blue), cairoFunction)
TORVELIM_FORWARD(void, cairo_show_page, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_show_text, (cairo_t* cr, const char* text), (cr, text),
                 cairoFunction)
TORVELIM_FORWARD(cairo_status_t, cairo_status, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_stroke, (cairo_t* cr), (cr), cairoFunction)
TORVELIM_FORWARD(void, cairo_surface_destroy, (cairo_surface_t* surface), (surface),
                 cairoFunction)
TORVELIM_FORWARD(void, cairo_surface_finish, (cairo_surface_t* surface), (surface),
                 cairoFunction)
TORVELIM_FORWARD(cairo_status_t, cairo_surface_status, (cairo_surface_t* surface), (surface),
                 cairoFunction)
TORVELIM_FORWARD(cairo_status_t, cairo_surface_write_to_png_stream,
                 (cairo_surface_t* surface, cairo_write_func_t write, void* closure),
                 (surface, write, closure), cairoFunction)
TORVELIM_FORWARD(cairo_surface_t*, cairo_svg_surface_create_for_stream,
                 (cairo_write_func_t write, void* closure, double width, double height),
                 (write, closure, width, height), cairoFunction)
TORVELIM_FORWARD(void, cairo_text_extents,
                 (cairo_t* cr, const char* text, cairo_text_extents_t* extents),
                 (cr, text, extents), cairoFunction)
// clang-format on
