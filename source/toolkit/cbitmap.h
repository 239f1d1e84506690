// A bitmap loaded by resource name from the PNG images linked into the
// library. A name that is not found gives an empty 0 x 0 bitmap.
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

private:
    std::string resourceName;
    cairo_surface_t* surface = nullptr;
    CCoord width = 0;
    CCoord height = 0;
};

} // namespace VSTGUI
