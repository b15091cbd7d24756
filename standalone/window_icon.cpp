/*
 * Renders the application icon with cairo at three sizes and packs them into one array of 32-bit
 * words, each size given as width, height and then its pixels row by row.
 */
#include "standalone/window_icon.h"

#include <cairo/cairo.h>

namespace {

// Four tiles on a dark ground, one per effect slot, in the editor's accent colours.
void drawIcon(cairo_t* cr, double size)
{
    // Drawing uses a 64-unit square scaled to the surface. Tiles at 8 and 34, 22 wide, leave
    // 8-unit margins and a 4-unit gap.
    cairo_scale(cr, size / 64.0, size / 64.0);
    cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
    cairo_rectangle(cr, 0, 0, 64, 64);
    cairo_fill(cr);
    const double colours[4][3] = {{0.75, 0.59, 0.12}, {0.85, 0.33, 0.16}, {0.20, 0.60, 0.70}, {0.45, 0.70, 0.30}};
    for (int i = 0; i < 4; ++i)
    {
        cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
        cairo_rectangle(cr, 8 + (i % 2) * 26, 8 + (i / 2) * 26, 22, 22);
        cairo_fill(cr);
    }
}

} // namespace

std::vector<uint32_t> windowIconPixels()
{
    std::vector<uint32_t> out;
    // The array holds (2+256)+(2+1024)+(2+4096) = 5382 words.
    for (const int size : {16, 32, 64})
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        drawIcon(cr, size);
        cairo_destroy(cr);
        // Cairo requires a flush before its pixel data is read directly.
        cairo_surface_flush(surface);
        out.push_back(static_cast<uint32_t>(size));
        out.push_back(static_cast<uint32_t>(size));
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // Rows are stepped by the stride, which may exceed size × 4 bytes.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
        cairo_surface_destroy(surface);
    }
    return out;
}
