// What the control keeps for its interaction with the user and the host: the notifications
// asked for, the navigation turned on, the gesture in progress, the defect under the
// pointer with its tooltip, the selection and its cached layer, the zoom limits and the view
// last notified. Part of the control's private state.
#pragma once

#include "GlassDefectMap.h"

class CGlassDefectSet;

#include <string>
#include <vector>

// One wheel notch, and a keypress of + or -, zooms by this factor; a double click by the
// second one.
const double kGlassWheelStep = 1.25;
const float kGlassDoubleClickZoom = 2.0f;
// An arrow key moves the view by this part of the client's width or height.
const double kGlassKeyPanPart = 0.125;
// How near the pointer a mark must be to be under it, in pixels.
const int kGlassPointerTolerance = 3;

// One notification being sent: the host may destroy the control while it handles it. Each
// lives on the stack of the sender, chained from the newest; the state's destructor tells
// all of them.
struct CGlassNotifyGuard {
    bool bAlive = true;
    CGlassNotifyGuard* pOuter = nullptr;
};

class CGlassInteraction {
public:
    CGlassInteraction() = default;
    ~CGlassInteraction();
    CGlassInteraction(const CGlassInteraction&) = delete;
    CGlassInteraction& operator=(const CGlassInteraction&) = delete;

    // The view centre that puts the glass point under the press under `point`: always from
    // the press, so that no error piles up over the moves.
    D2D1_POINT_2F PanCenter(const CPoint& point) const {
        const double dx = static_cast<double>(point.x - ptPress.x) / szPanScale.width;
        const double dy = static_cast<double>(point.y - ptPress.y) / szPanScale.height;
        return D2D1::Point2F(static_cast<FLOAT>(ptPanCenter.x - dx),
                             static_cast<FLOAT>(ptPanCenter.y - dy));
    }

    // Paint time: the selection's outlines, when the defect layer shows marks; then the band
    // of a drag and the tooltip, over everything but the frame line.
    void PaintSelection(ID2D1RenderTarget* pRenderTarget, const CGlassDefectSet& defects,
                        const D2D1_MATRIX_3X2_F& matView, const D2D1_SIZE_F& szScale,
                        const D2D1_SIZE_U& szClientPixel, bool bMarksShown,
                        bool bMinimumMark = false);
    void PaintOverlays(ID2D1RenderTarget* pRenderTarget, IDWriteFactory* pDWriteFactory,
                       const D2D1_SIZE_F& szClient) const;
    // A new defect list: the selection, the hover and the tooltip name nothing any more.
    void ForgetDefects();
    // Whether a band is drawn now: a band gesture beyond a click.
    bool BandShown() const;

    // Whether anything is on: with nothing on, the handlers make no call of their own.
    bool Active() const { return nNotifyMask != 0 || nNavigation != 0 || bTooltips; }

    UINT nNotifyMask = 0;
    UINT nNavigation = 0;
    bool bTooltips = false;

    // The gesture of the button held, from its press.
    enum Gesture {
        kNone,
        kLeftPress,   // left button down, no further than a click yet
        kLeftDrag,    // beyond a click, panning when GDM_NAV_PAN is on
        kSelectBand,  // Ctrl with the left button: the selection rectangle
        kRightPress,  // right button down, no further than a click yet
        kZoomBand,    // a right drag: the rectangle to zoom to
        kAfterDouble, // the release that follows a double click
    };
    Gesture gesture = kNone;
    CPoint ptPress;
    CPoint ptPointer;
    UINT nPressFlags = 0;
    bool bCapture = false;       // the control took the capture for the gesture
    D2D1_POINT_2F ptPanCenter{}; // the view centre at the press
    D2D1_SIZE_F szPanScale{};    // DIPs per glass unit at the press, signed
    bool bPanReady = false;      // the scale could be taken

    // The pointer and the defect under it.
    int nHover = -1;
    bool bTracking = false; // TrackMouseEvent asked for WM_MOUSELEAVE
    bool bPointerIn = false;
    // The tooltip's defect and text (empty: none shown).
    int nTipDefect = -1;
    std::string strTip;

    // The selection, ascending, and its layer of client pixels, made for a view and a list.
    std::vector<size_t> vecSelected;
    std::vector<UINT32> vecSelectionPixels;
    ID2D1Bitmap* pSelectionLayer = nullptr;
    bool bSelectionStale = true;
    bool bSelectionMinimumMark = false; // how the selection layer drew sized defects
    D2D1_MATRIX_3X2_F matSelection{};
    D2D1_SIZE_U szSelection{};

    // Zoom limits the host set (else the defaults).
    bool bZoomLimits = false;
    float fZoomMin = 0.0f;
    float fZoomMax = 0.0f;

    // The view last sent in GDMN_VIEWCHANGE, once one was.
    bool bViewKnown = false;
    float fViewZoom = 0.0f;
    D2D1_POINT_2F ptViewCenter{};
    D2D1_SIZE_U szViewClient{};

    CGlassNotifyGuard* pGuards = nullptr;
};
