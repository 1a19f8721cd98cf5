// The control's own state: everything CGlassDefectMap holds beyond the members of its first
// release, behind its one pointer m_pState. New features add members here, never to the
// exported class, so that its layout stays what hosts were built against.
#pragma once

#include "GlassDefectMap.h"
#include "control/interaction.h"
#include "defects/defect_set.h"
#include "raster/raster.h"
#include "render/render.h"

#include <vector>

class CGlassMouseForward;

class CGlassDefectMapState {
public:
    CGlassDefectMapState()
        : m_nHighlightDefect(-1), m_nDefectViewMode(GDM_DEFECTS_MARKS), m_bShowLegend(FALSE),
          m_nDensityPeak(0), m_nRulerStyle(GDM_RULERS_CLASSIC), m_fRulerFontSize(12.0f),
          m_pLabelLayer(NULL), m_ptViewCenter(D2D1::Point2F(0.0f, 0.0f)), m_bViewCenter(FALSE),
          m_bComInitialized(FALSE), m_bDeviceRecovered(FALSE), m_pMouseForward(NULL),
          m_nWorkerThreads(0),
          m_nRulerPitchMode(GDM_PITCH_FIXED), m_bScaleBar(FALSE), m_bMinimumMark(FALSE),
          m_nLegendCorner(1), m_fDensityCell(0.0f), m_fDensityShown(0.0f), m_pFlatLayer(NULL),
          m_bFlatLayerAllowed(TRUE), m_bFlatKnown(FALSE), m_nFlatBackColor(0), m_nFlatShown(0),
          m_pFlatGlass(NULL), m_pFlatCell(NULL), m_pFlatDefect(NULL),
          m_matDefectRaster(D2D1::Matrix3x2F::Identity()),
          m_matDefectFor(D2D1::Matrix3x2F::Identity()), m_bDefectViewKnown(FALSE),
          m_nDefectOriginX(0), m_nDefectOriginY(0), m_bDefectLayerMarks(FALSE),
          m_pKeptDefectLayer(NULL), m_nPixelsOriginX(0), m_nPixelsOriginY(0),
          m_bStripPanAllowed(TRUE) {}
    CGlassDefectMapState(const CGlassDefectMapState&) = delete;
    CGlassDefectMapState& operator=(const CGlassDefectMapState&) = delete;

    // The defects, their index, the classes' styles and counts.
    CGlassDefectSet m_defects;
    int m_nHighlightDefect; // index of the highlighted defect, or -1
    int m_nDefectViewMode;  // GDM_DEFECTS_MARKS or GDM_DEFECTS_DENSITY
    BOOL m_bShowLegend;
    UINT m_nDensityPeak; // the largest count of the density layer last built
    // The defect layer's marks' sprites, kept from one build to the next.
    CDefectSpriteCache m_sprites;
    // The readable rulers.
    int m_nRulerStyle;          // GDM_RULERS_CLASSIC or GDM_RULERS_READABLE
    float m_fRulerFontSize;     // size of the readable labels in DIPs
    ID2D1Bitmap* m_pLabelLayer; // cached readable labels, at the client's pixels
    // Navigation.
    D2D1_POINT_2F m_ptViewCenter; // the glass point at the client's centre, once set
    BOOL m_bViewCenter;           // whether m_ptViewCenter is set
    // Lifecycle: what the control must still know at its end.
    BOOL m_bComInitialized;  // the constructor's CoInitialize succeeded; the destructor pairs it
    BOOL m_bDeviceRecovered; // a lost device was recovered and no frame has been presented since
    CGlassMouseForward* m_pMouseForward; // the forwarding in progress, on the handler's stack
    // The threads that build the defect layer: 0 for the processors the process may run on.
    int m_nWorkerThreads;
    // The interaction: notifications, navigation, hover and tooltip, selection, zoom limits.
    CGlassInteraction m_interaction;
    // Views for inspection data.
    int m_nRulerPitchMode; // GDM_PITCH_FIXED or GDM_PITCH_AUTO
    BOOL m_bScaleBar;
    BOOL m_bMinimumMark;  // sized defects drawn no smaller than their class's mark
    int m_nLegendCorner;  // 0 to 3, or GDM_LEGEND_AUTO
    float m_fDensityCell;  // the density cell's side in glass units; 0: GDM_DENSITY_CELL px
    float m_fDensityShown; // the side the density layer last built counted per; 0: pixels
    CLegendNames m_legendNames; // the legend's text of each class's name
    std::vector<D2D1_RECT_F> m_vecLabelBox; // the boxes of the labels in m_pLabelLayer
    // The background and the glass, cell and defect layers composed once at the client's
    // pixels, so that a repaint for the ring, the selection, the band or the tooltip draws
    // one bitmap instead of every layer again. Made only for a control with defects; what it
    // was made from is kept to tell when it no longer matches (it is also released with any
    // layer). What the layers were at the last paint that drew them one by one is kept
    // to tell when they are unchanged; the pointers are compared, never used.
    ID2D1Bitmap* m_pFlatLayer;
    BOOL m_bFlatLayerAllowed; // FALSE: every paint draws each layer (to compare the two)
    BOOL m_bFlatKnown;        // the fields below were noted by a paint
    UINT m_nFlatBackColor;
    int m_nFlatShown; // the shown layers, one bit each
    const ID2D1Bitmap* m_pFlatGlass;
    const ID2D1Bitmap* m_pFlatCell;
    const ID2D1Bitmap* m_pFlatDefect;
    // The view the defect layer's marks are drawn under. A pan by whole pixels (to within
    // kPanPixelSlack) keeps the transform the layer was first drawn under and moves the
    // layer's first pixel instead, so that the layer moved, with only the strips that came
    // into view drawn anew, is the layer a full build gives: both draw under the same
    // transform, and the whole pixels are integers. m_matDefectFor is the view transform
    // that this is for; any other view draws under its own transform from pixel 0.
    D2D1_MATRIX_3X2_F m_matDefectRaster;
    D2D1_MATRIX_3X2_F m_matDefectFor;
    BOOL m_bDefectViewKnown;
    int m_nDefectOriginX, m_nDefectOriginY;
    // m_pDefectLayer holds the marks drawn under m_matDefectRaster from the pixel
    // (m_nPixelsOriginX, m_nPixelsOriginY). A pan by whole pixels keeps that layer in
    // m_pKeptDefectLayer (nothing else the marks depend on has changed since), and the next
    // build copies the part still in view and draws only the strips.
    BOOL m_bDefectLayerMarks;
    ID2D1Bitmap* m_pKeptDefectLayer;
    int m_nPixelsOriginX, m_nPixelsOriginY;
    BOOL m_bStripPanAllowed; // FALSE: every build draws the whole layer (to compare the two)
};
