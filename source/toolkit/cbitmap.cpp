#include "toolkit/cbitmap.h"

#include <cairo.h>
#include <cstring>

#include "toolkit/embedded_resources.h"

namespace VSTGUI {

namespace {
struct PngReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    if (r->size - r->pos < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* loadImage(const std::string& name)
{
    const EmbeddedResource* res = findEmbeddedResource(name.c_str());
    if (!res)
        return nullptr;
    PngReader reader{res->data, res->size, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}
} // namespace

CBitmap::CBitmap(const CResourceDescription& desc) : resourceName(desc.getName())
{
    surface = loadImage(resourceName);
    if (!surface)
        return;
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    sharpSurface = loadImage(resourceName + "@2x");
    if (sharpSurface && (cairo_image_surface_get_width(sharpSurface) != 2 * width ||
                         cairo_image_surface_get_height(sharpSurface) != 2 * height)) {
        cairo_surface_destroy(sharpSurface);
        sharpSurface = nullptr;
    }
    if (sharpSurface)
        cairo_surface_set_device_scale(sharpSurface, 2.0, 2.0);
}

CBitmap::~CBitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
    if (sharpSurface)
        cairo_surface_destroy(sharpSurface);
}

cairo_surface_t* CBitmap::getSurfaceForScale(double scale) const
{
    return scale > 1.0 && sharpSurface ? sharpSurface : surface;
}

} // namespace VSTGUI
