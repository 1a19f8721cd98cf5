// The view: where the glass plate lies in the client area. One pure computation from the
// control's view inputs to the transform that the next paint draws under, shared by the
// control (CalTransformMatrix) and the glass layer (the corner transform), and callable
// from const member functions: it reads only its arguments.
//
// Every step is one single-precision operation in a fixed order, so that the results are
// the same float values on every compiler (the library is built without floating-point
// contraction).
#pragma once

#include "GlassDefectMap.h"

// What the view depends on: the control's members of the same names.
struct ViewInputs {
    int nScaleMode;                // how the plate is fitted; 0 fits the whole plate
    FLOAT fZoomLevel;              // multiplies the fitted scale
    D2D1_SIZE_F szClient;          // the client area in DIPs
    D2D1_POINT_2F ptScaleCenter;   // the point the scale is taken about
    const CDrawData_Glass* pGlass; // plate size and origin corner; never null
    // The glass point shown at the client's centre (SetMapViewCenter), or null for the
    // view as it first was, which centres the plate.
    const D2D1_POINT_2F* pViewCenter;
};

// The view from glass units to client DIPs.
struct ViewTransform {
    D2D1_MATRIX_3X2_F matTransform; // scale about the scale centre, then the translation
    D2D1_SIZE_F szScale;            // DIPs per glass unit, negative on a mirrored axis
    D2D1_SIZE_F szTranslate;        // X offset in width, Y offset in height
    D2D1_MATRIX_3X2_F matCorner;    // the same view without mirroring (the corner mark's)
};

// The view for the given inputs. Zero or meaningless sizes and zooms give what the
// divisions and products give (infinite or NaN values included); an origin corner outside
// 0 to 3 leaves the identity matrix and a zero translation with the unmirrored scale.
ViewTransform ComputeView(const ViewInputs& in);

// How far a view centre moves the fitted plate on the client, in DIPs: the plate's centre
// minus the view centre, at the view's signed scale szScale. Nothing for an origin corner
// outside 0 to 3, whose view is not fitted. The offset of the plate's own centre is zero,
// so that centring it gives the very view (and bits) of the plate centred by the fitting.
D2D1_SIZE_F ComputePanOffset(const D2D1_SIZE_F& szScale, const CDrawData_Glass& glass,
                             const D2D1_POINT_2F& ptViewCenter);

// The corner transform under a view of scale szScale (signed, as the view stores it): the
// plate scaled by the scale's magnitudes about the scale centre and centred in the client
// area, so that the plate shows where the view shows it, without mirroring.
D2D1_MATRIX_3X2_F ComputeCornerTransform(const D2D1_SIZE_F& szScale,
                                         const D2D1_POINT_2F& ptScaleCenter,
                                         const D2D1_SIZE_F& szClient, const CDrawData_Glass& glass);

// Whether two transforms are the same numbers.
inline bool SameMatrix(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b) {
    return a._11 == b._11 && a._12 == b._12 && a._21 == b._21 && a._22 == b._22 &&
           a._31 == b._31 && a._32 == b._32;
}

// How far from whole pixels a pan may lie and still move a layer by whole pixels: a pan
// by whole pixels of the view centre comes out within float rounding of them, a small part
// of what a pixel's marks are placed to (a quarter).
const double kPanPixelSlack = 1.0 / 64.0;

// Whether matTo is matFrom moved by whole pixels (to within kPanPixelSlack, at most 2^20),
// and by how many: the pixel that was at (0, 0) is then at (nDx, nDy).
bool WholePixelPan(const D2D1_MATRIX_3X2_F& matFrom, const D2D1_MATRIX_3X2_F& matTo, int& nDx,
                   int& nDy);
