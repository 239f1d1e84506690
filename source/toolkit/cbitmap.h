// A bitmap loaded by resource name from the PNG images linked into the
// library. A name that is not found gives an empty 0 x 0 bitmap. Where an
// image "<name>@2x" of twice the size is linked in too, it serves content
// scales above 1.
#pragma once

#include <string>

#include "toolkit/cbaseobject.h"
#include "toolkit/cgeometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CResourceDescription {
public:
    CResourceDescription(const char* n) : name(n ? n : "") {}
    const std::string& getName() const { return name; }

private:
    std::string name;
};

class CBitmap : public CBaseObject {
public:
    explicit CBitmap(const CResourceDescription& desc);
    ~CBitmap() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isLoaded() const { return surface != nullptr; }
    const std::string& getResourceName() const { return resourceName; }
    cairo_surface_t* getSurface() const { return surface; }
    // The sharper image for scale > 1 where there is one; it measures the
    // same as the plain one in user space.
    cairo_surface_t* getSurfaceForScale(double scale) const;

private:
    std::string resourceName;
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* sharpSurface = nullptr;
    CCoord width = 0;
    CCoord height = 0;
};

} // namespace VSTGUI
