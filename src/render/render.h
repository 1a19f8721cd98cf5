// The render room's face to the control: the Direct2D layer builders and the paint-time
// overlays, the COM release idiom, the test that decides whether a view can be drawn, the
// layer build steps and the window render target. The builders that are member functions
// of CGlassDefectMap (the records, the rulers, the corner mark) are declared by the class;
// the others take what they draw as arguments. Nothing here depends on src/control.
#pragma once

#include "GlassDefectMap.h"
#include "view/view.h"

#include <string>
#include <utility>
#include <vector>

class CGlassDefectSet;
class CDefectSpriteCache;

// Releases a COM interface pointer, if it holds one, and sets it to null: the idiom that
// keeps "one reference per member" true on every path.
template <class T> inline void SafeRelease(T** ppInterface) {
    if (*ppInterface != NULL) {
        (*ppInterface)->Release();
        *ppInterface = NULL;
    }
}

// Makes the render target of the control's window at the given pixel size, with every
// render-target property at its default (default DPI, so one DIP per pixel). On failure
// *ppRenderTarget stays null; the caller does not examine the result.
void CreateWindowRenderTarget(ID2D1Factory* pFactory, HWND hWnd, D2D1_SIZE_U szPixel,
                              ID2D1HwndRenderTarget** ppRenderTarget);

// True when the view scale is finite and non-zero on both axes, large enough that the
// on-screen lengths divided by it stay finite, and the view transform is finite. Line
// widths, tick lengths, label boxes and the mark size are divided by the scale, so under
// any other view they would reach the drawing calls as infinite or NaN values; the
// builders then make their layer but draw nothing into it.
bool IsDrawableView(const D2D1_SIZE_F& szScale, const D2D1_MATRIX_3X2_F& matView);

// Whether the box (x0, y0) to (x1, y1) in user units, in either order, covers every pixel
// of a target of szTarget DIPs under the transform matView, with a pixel to spare on each
// side, so that an opaque fill of it (a ruler line with flat caps) hides all that was drawn
// on the target before. Only an axis-aligned transform is told; any other, or a value that
// is not finite, gives false.
bool BoxCoversTarget(const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szTarget, double x0,
                     double y0, double x1, double y1);

// Of the positions first to last of a ruler (index i at i * fPitch along X when bAlongX,
// else along Y) that it draws (within fSize, and with an integer label when
// bIntegerLabels), the last whose grid line (across the plate, from 0 to fAcross) or tick
// (from 0 to -fTick, when finite) covers the target whole, each fWidth wide: what any
// ruler draws before that element is hidden by it. *pbTickCovers tells whether that
// position's tick does (its grid line, drawn first, is hidden too). -1 when none does.
// Nothing is tried when a line of that width cannot cover the target across the ruler.
int LastCoveringPosition(const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szTarget,
                         bool bAlongX, FLOAT fPitch, FLOAT fSize, bool bIntegerLabels,
                         FLOAT fAcross, FLOAT fTick, FLOAT fWidth, int first, int last,
                         bool* pbTickCovers);

// Layer build, first steps: makes the compatible (bitmap) render target for a layer of
// szLayer DIPs and szLayerPixel pixels on the parent target, and begins drawing on it.
// When the parent's largest bitmap cannot hold szLayerPixel, the layer gets the largest
// whole multiple of szClientPixel from 3 down to 1 that fits; its size in DIPs stays.
// Returns false, with nothing made, when the target cannot be created.
bool BeginLayerBuild(ID2D1RenderTarget* pParentTarget, const D2D1_SIZE_F& szLayer,
                     const D2D1_SIZE_U& szLayerPixel, const D2D1_SIZE_U& szClientPixel,
                     ID2D1BitmapRenderTarget** ppLayerTarget);

// Layer build, last steps: ends drawing, replaces *ppLayer by the target's bitmap and
// releases the target, whose bitmap lives on in *ppLayer.
void EndLayerBuild(ID2D1BitmapRenderTarget** ppLayerTarget, ID2D1Bitmap** ppLayer);

// What the defect layer is built from: the defects, how they are shown (GDM_DEFECTS_...),
// the view, the client's size in pixels, the sprites kept for the marks, the threads that
// share them, the density cell in glass units (0: per GDM_DENSITY_CELL pixels) and whether
// sized defects are drawn no smaller than their class's mark.
struct DefectLayerInputs {
    const CGlassDefectSet* pDefects;
    int nViewMode;
    D2D1_MATRIX_3X2_F matView;
    D2D1_SIZE_F szScale;
    D2D1_SIZE_U szClientPixel;
    CDefectSpriteCache* pSprites; // the marks' sprites, kept from build to build (or null)
    int nThreads;                 // threads that share the marks' rows (1: the calling one)
    FLOAT fDensityCell;
    bool bMinimumMark;
    // The marks' layer pixel that is the client's first (DefectRasterScene's origin).
    int nOriginX = 0;
    int nOriginY = 0;
    // A layer of the marks under the same view from the pixel (nKeptX, nKeptY), or null:
    // the part of it still on the client is copied, and only the rest drawn.
    ID2D1Bitmap* pKept = NULL;
    int nKeptX = 0;
    int nKeptY = 0;
};

// Builds the defect layer at the client's pixels and uploads it as one bitmap, which
// replaces *ppLayer. The pixels are drawn into memory of their own, which goes once they
// are uploaded, so that the bitmap alone holds them; a pan copies what in.pKept holds into
// the new bitmap and uploads only the strips drawn. A density build also gives its largest
// count in nDensityPeak and the glass side it counted per in fDensityShown (0 for per
// GDM_DENSITY_CELL pixels). Without defects, pixels or memory, or when the upload fails,
// *ppLayer stays as it was. Returns whether the layer made holds the marks from the pixel
// (in.nOriginX, in.nOriginY) (not after a density build).
bool BuildDefectLayer(ID2D1RenderTarget* pParentTarget, const DefectLayerInputs& in,
                      UINT& nDensityPeak, FLOAT& fDensityShown, ID2D1Bitmap** ppLayer);

// Paint-time overlays, drawn over the cached layers. The ring around defect nIndex (nothing
// for an index out of range, a defect that is not drawn or a view that cannot be drawn).
void DrawDefectRing(ID2D1RenderTarget* pRenderTarget, const CGlassDefectSet& defects, int nIndex,
                    const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szScale,
                    bool bMinimumMark = false);
// The legend's text of each class's name, made when the host sets the class: converted
// once, and never longer than the legend shows, however long the name is.
typedef std::basic_string<WCHAR> LegendText;
class CLegendNames {
public:
    // Keeps the legend's text of the name; false, with the text it had, when memory runs out.
    bool Set(UINT nClass, const CString& strName);
    // The class's text, or null when it was never set.
    const LegendText* Find(UINT nClass) const;
    // A row too wide for the legend, as it was shortened to fit (by the row's full text), so
    // that later paints lay it out once; null when it was not shortened yet.
    const LegendText* Shortened(const LegendText& strRow) const;
    void KeepShortened(const LegendText& strRow, const LegendText& strShort) const;

private:
    std::vector<std::pair<UINT, LegendText>> m_vecText; // by class number
    // Paint-time memory of shortened rows, forgotten when a name changes (a few dozen at most).
    mutable std::vector<std::pair<LegendText, LegendText>> m_vecShort;
};

// Where a paint-time box may go: the client, the plate on it, and what it should not cover
// (pAvoid: the readable labels' boxes, the scale bar; with bClassicLabels also the bands
// beside the plate's outline where the classic rulers write their labels).
struct OverlayPlace {
    D2D1_SIZE_F szClient;
    D2D1_RECT_F rcPlate;
    const std::vector<D2D1_RECT_F>* pAvoid;
    bool bClassicLabels;
};

// What the legend shows and where: the classes present with their names, led by the
// density ramp up to nDensityPeak per fDensityCell glass units (0: per GDM_DENSITY_CELL
// pixels) in density mode, in the client corner nCorner (0 to 3 as the origin corners, or
// GDM_LEGEND_AUTO: the corner covering nothing to avoid and the least of the plate).
struct LegendInputs {
    const CGlassDefectSet* pDefects;
    const CLegendNames* pNames;
    bool bDensity;
    UINT nDensityPeak;
    FLOAT fDensityCell;
    int nCorner;
    OverlayPlace place;
};
void DrawClassLegend(ID2D1RenderTarget* pRenderTarget, ID2D1Factory* pD2DFactory,
                     IDWriteFactory* pDWriteFactory, const LegendInputs& in);

// The scale bar for the view's scale szScale (DIPs per glass unit): a round length with its
// value above it, on a light box in the corner (not nLegendCorner, the legend's, or -1) that
// covers nothing to avoid and the least of the plate. ScaleBarBox gives the box, false when
// no length can be shown.
bool ScaleBarBox(const D2D1_SIZE_F& szScale, const OverlayPlace& place, int nLegendCorner,
                 D2D1_RECT_F& rcBox);
void DrawScaleBar(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                  const D2D1_SIZE_F& szScale, const D2D1_RECT_F& rcBox);

// The round length (1, 2 or 5 times a power of ten glass units) whose span at
// fPixelsPerUnit lies within [fLeast, fMost] pixels, or nearest to that range by ratio;
// 0 for a scale that is zero or not finite.
FLOAT RoundGlassLength(FLOAT fPixelsPerUnit, FLOAT fLeast, FLOAT fMost);

// The decimal text of a glass value as the readable labels write it (the shortest form with
// at most three decimals), into pText (room for 64 characters); returns its length.
UINT32 FormatGlassValue(FLOAT fValue, WCHAR* pText);

// The glass record the readable rulers draw: the record itself, or for GDM_PITCH_AUTO a
// copy whose pitches RoundGlassLength chose for labels about 80 to 150 pixels apart.
CDrawData_Glass RulerGlass(const CDrawData_Glass& glass, int nPitchMode,
                           const D2D1_SIZE_F& szScale);

// The readable rulers' labels, of fFontSize DIPs, drawn into a target of the client's DIPs
// under the identity transform, placed for the view matView of scale szScale.
// The boxes of the labels drawn go to pPlaced, when it is not null.
void DrawRulerLabels(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                     const CDrawData_Glass* pGlass, const D2D1_SIZE_F& szScale,
                     const D2D1_MATRIX_3X2_F& matView, FLOAT fFontSize,
                     std::vector<D2D1_RECT_F>* pPlaced = NULL);

// The interaction's overlays. The selected defects' outlines (drawn ones only), from a
// layer of the client's pixels kept in *ppLayer and vecPixels, remade when bRebuild or when
// there is none.
void DrawSelectionLayer(ID2D1RenderTarget* pRenderTarget, const CGlassDefectSet& defects,
                        const std::vector<size_t>& vecSelected, const D2D1_MATRIX_3X2_F& matView,
                        const D2D1_SIZE_U& szClientPixel, bool bRebuild,
                        std::vector<UINT32>& vecPixels, ID2D1Bitmap** ppLayer,
                        bool bMinimumMark = false);
// A drag's rubber band over the client pixels rcBand covers.
void DrawRubberBand(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F& rcBand);
// The tooltip's box with pszText (lines apart by '\n') by the pointer, inside the client.
void DrawDefectTooltip(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                       const char* pszText, const CPoint& ptPointer, const D2D1_SIZE_F& szClient);
