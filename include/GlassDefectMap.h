// GlassDefectMap: a child-window control that paints a map of a rectangular glass plate.
//
// The library is an MFC extension DLL built for the multi-byte character set. Its one
// export is CGlassDefectMap; the two draw records below are plain inline types that the
// host builds and copies itself, so host and library must agree on their field order.
//
// Colours are 32-bit values 0xRRGGBB (red in bits 16 to 23, the reverse of a COLORREF);
// bits 24 to 31 are ignored. Coordinates, plate sizes and ruler pitches are in glass
// units; line widths, tick lengths and the corner-mark size are in pixels of the client
// area and keep their on-screen size at every zoom.
//
// Limits chosen by this library:
// - The rulers leave out what their render target cannot show: a grid line, tick or label
//   whose box (a label's with room for any glyph of it) misses the target, and every label
//   when its glyphs are more than four times the target's larger side. So a paint costs
//   what the view shows, and a zoomed view shows its positions wherever they lie.
// - Each ruler draws at most 10,000 positions that its target shows, the lowest first, so
//   that a pitch tiny against the view cannot stall a paint: beyond that number positions
//   lie closer than a pixel apart on any screen.
// - A line width that is not finite in glass units leaves out the lines of both rulers
//   and keeps their labels.
// - A ruler position whose value has no 32-bit integer label (a magnitude of 2^31 or
//   more, or not a number) is skipped whole: no grid line, tick or label.
// - A view whose scale is zero or not finite on either axis (zoom 0, a NaN or infinite
//   zoom, a zero plate size, an empty client area) still gets its layers made and cached,
//   but nothing that depends on the scale is drawn into them.
// - A layer whose fourfold pixel size would exceed the render target's largest bitmap is
//   built at the largest whole density from 4 down to 1 that fits.
// - When presenting a frame reports a lost device, the control drops its layers, makes its
//   window render target again for its current client size and repaints. When that repaint
//   loses the device too, the control makes its target again at every paint but repaints
//   by itself no more until a frame has been presented: the next paint comes when
//   something else asks for one.
// - A mouse message is never forwarded to the control's own window, nor forwarded again
//   when it comes back to the control while the control forwards one (one level). A host
//   may delete the control from inside a forwarded message.
// - The control follows its window's size (WM_SIZE): the render target is resized, the
//   client sizes are measured again and the layers are rebuilt at the next paint.
// - SetDefects takes at most GDM_MAX_DEFECTS defects. A longer list, a null array with a
//   non-zero count, or a list that cannot be stored for want of memory is refused whole:
//   the previous defects stay, as GetDefectCount shows.
// - A defect whose position or size is not finite is kept (GetDefect returns it as given)
//   but is never drawn, hit, counted or found. Negative sizes count by their magnitude.
// - Point marks are 1 to GDM_MAX_MARK_SIZE pixels; a mark size outside that range is taken
//   as the nearest end of it, and one that is not a number as the default 5 pixels.
// - A host may destroy the control from inside any notification it sends (WM_NOTIFY).
// - A click is a press and a release no further apart than the system's drag distance
//   (SM_CXDRAG, SM_CYDRAG); anything further is a drag.
// - Unless the host sets zoom limits, ZoomAt, ZoomToRect and the navigation zoom from 0.01
//   up to the zoom that puts the plate's farthest coordinate (or its size) at 2^22 pixels:
//   beyond it float positions could not keep the point under the pointer where it is.
#pragma once

// The library's CString is narrow and the messages it handles and sends are the ANSI ones:
// a Unicode host (Visual Studio's default for a new MFC project) would share a different
// CWnd and CString with it.
#if defined(UNICODE) || defined(_UNICODE)
#error "GlassDefectMap is built for the multi-byte character set (_MBCS): build the host without UNICODE and _UNICODE (Character Set: Use Multi-Byte Character Set)"
#endif

#include <afxwin.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <cstddef>
#include <utility>
#include <vector>

// One rectangle with its outline and fill style, in glass units.
class CDrawData {
public:
    CDrawData()
        : m_nID(0), m_nLineColor(0), m_nFillColor(0), m_fLineWidth(0.01f), m_fLineOpacity(1.0f),
          m_fFillOpacity(1.0f) {
        m_rcDraw.left = 0.0f;
        m_rcDraw.top = 0.0f;
        m_rcDraw.right = 0.0f;
        m_rcDraw.bottom = 0.0f;
    }
    // Copying is member-wise in field order; the name is copied as a CString.
    CDrawData(const CDrawData&) = default;
    CDrawData& operator=(const CDrawData&) = default;
    ~CDrawData() = default;

    // A 0xRRGGBB colour with an opacity as a Direct2D colour. Each channel is its byte
    // divided by 255; bits 24 to 31 of the value play no part.
    static D2D1_COLOR_F ConvertColor(UINT nColor, FLOAT fOpacity) {
        D2D1_COLOR_F color;
        color.r = static_cast<FLOAT>((nColor >> 16) & 0xFF) / 255.0f;
        color.g = static_cast<FLOAT>((nColor >> 8) & 0xFF) / 255.0f;
        color.b = static_cast<FLOAT>(nColor & 0xFF) / 255.0f;
        color.a = fOpacity;
        return color;
    }

    int m_nID;          // the host's identifier; never read by the control
    CString m_strName;  // the host's name; never read by the control
    UINT m_nLineColor;  // outline colour, 0xRRGGBB (for the plate also the grid lines)
    UINT m_nFillColor;  // fill colour, 0xRRGGBB
    FLOAT m_fLineWidth; // outline width in pixels
    FLOAT m_fLineOpacity;
    FLOAT m_fFillOpacity;
    D2D1_RECT_F m_rcDraw; // the rectangle, in glass units
};

// The glass plate: its rectangle and style, size, rulers, origin corner and corner mark.
class CDrawData_Glass : public CDrawData {
public:
    CDrawData_Glass()
        : m_nOriginCorner(0), m_nMarkCorner(3), m_fGlassWidth(1500.0f), m_fGlassHeight(1300.0f),
          m_fRulerPitchX(300.0f), m_fRulerPitchY(300.0f), m_fRulerLineWidth(1.0f),
          m_fMarkSize(10.0f), m_nMarkColor(0xC00000) {
        m_nLineColor = 0x969696;
        m_nFillColor = 0xC0C0C0;
        m_fLineWidth = 1.0f;
        m_fLineOpacity = 1.0f;
        m_fFillOpacity = 1.0f;
        m_rcDraw.left = 0.0f;
        m_rcDraw.top = 0.0f;
        m_rcDraw.right = 1500.0f;
        m_rcDraw.bottom = 1300.0f;
    }
    // Copying copies the CDrawData part first, then the fields below.
    CDrawData_Glass(const CDrawData_Glass&) = default;
    CDrawData_Glass& operator=(const CDrawData_Glass&) = default;
    ~CDrawData_Glass() = default;

    int m_nOriginCorner;     // view corner of glass (0, 0): 0 TL, 1 TR, 2 BL, 3 BR
    int m_nMarkCorner;       // plate corner, as shown, that carries the mark: 0 TL ... 3 BR
    FLOAT m_fGlassWidth;     // plate width in glass units (view fitting and rulers)
    FLOAT m_fGlassHeight;    // plate height in glass units
    FLOAT m_fRulerPitchX;    // distance between X ruler positions, glass units
    FLOAT m_fRulerPitchY;    // distance between Y ruler positions, glass units
    FLOAT m_fRulerLineWidth; // width of every ruler line in pixels
    FLOAT m_fMarkSize;       // length of the corner mark's legs in pixels
    UINT m_nMarkColor;       // corner mark colour, 0xRRGGBB
};

// The layers of SetLayerVisible, in painting order.
enum {
    GDM_LAYER_GLASS = 0,  // the plate, its rulers and corner mark
    GDM_LAYER_CELL = 1,   // the cell rectangles
    GDM_LAYER_DEFECT = 2, // the defects
};

// How SetDefectViewMode shows the defects.
enum {
    GDM_DEFECTS_MARKS = 0,   // every defect as its class's mark (the default)
    GDM_DEFECTS_DENSITY = 1, // defects counted per screen cell, shown as a colour ramp
};

// Limits of the defect layer.
const size_t GDM_MAX_DEFECTS = 50000000; // the longest list SetDefects takes
const int GDM_MAX_MARK_SIZE = 64;        // the largest point mark, in pixels
const int GDM_DENSITY_CELL = 4;          // side of a density cell, in pixels

// One defect: a plain record of 24 bytes, held by value in a flat array.
class CDrawData_Defect {
public:
    int m_nID = 0;     // the host's identifier; never read by the control
    UINT m_nClass = 0; // the defect class, which gives its style (SetDefectClass)
    D2D1_POINT_2F m_ptPos = {0.0f, 0.0f}; // centre, in glass units
    // Extent in glass units. (0, 0) is a point defect, drawn as its class's mark at a fixed
    // size in pixels; any other size is drawn as that rectangle about the centre, at least
    // one pixel wide and high.
    D2D1_SIZE_F m_szSize = {0.0f, 0.0f};
};

// How the defects of one class are drawn. A class that was never given a style is drawn
// in a colour of a built-in palette of twelve (class number modulo twelve; chosen to stay
// apart for colour-blind eyes where twelve allow) as a 5-pixel square.
class CDrawData_DefectClass {
public:
    CString m_strName;        // shown in the legend; an empty name shows as "Class N"
    UINT m_nColor = 0;        // 0xRRGGBB
    FLOAT m_fOpacity = 1.0f;  // 0 to 1; a value outside is taken as the nearest end, NaN as 1
    int m_nShape = 0;         // 0 square, 1 circle, 2 cross (+), 3 diamond, 4 triangle; else 0
    FLOAT m_fMarkSize = 5.0f; // side of a point defect's mark, in pixels
    BOOL m_bVisible = TRUE;   // an invisible class is neither drawn nor hit
};

// Everything the control holds beyond the members of its first release (the defects and
// their index, the classes, the navigation, the ruler style, what its lifecycle must still
// know): the control's own, behind one pointer, so that new features never move the layout.
class CGlassDefectMapState;

// Ruler pitch modes for CGlassDefectMap::SetRulerPitchMode.
enum {
    GDM_PITCH_FIXED = 0, // the record's pitches (the default)
    GDM_PITCH_AUTO = 1   // the readable style chooses a round pitch from the zoom
};

// CGlassDefectMap::SetLegendPosition: the legend in the corner that suits the view best.
const int GDM_LEGEND_AUTO = 4;

// Ruler styles for CGlassDefectMap::SetRulerStyle.
enum {
    // The control's default: labels in glass units scaled and mirrored with the view.
    GDM_RULERS_CLASSIC = 0,
    // Upright labels of a fixed pixel size with the exact decimal value, thinned out where
    // they would overlap, kept inside the client area along its nearest edge.
    GDM_RULERS_READABLE = 1
};

// Notifications: what CGlassDefectMap sends its host with WM_NOTIFY once SetNotifyMask asks
// for it, to the window of the parent named at construction or by SetParentWnd, or else to
// the control's parent window, with idFrom the control's ID. An MFC host catches them with
// ON_NOTIFY(GDMN_CLICK, IDC_MAP, &CMyView::OnMapClick).
enum {
    GDM_NOTIFY_HOVER = 0x0001,     // GDMN_HOVER
    GDM_NOTIFY_CLICK = 0x0002,     // GDMN_CLICK, GDMN_DBLCLK and GDMN_RCLICK
    GDM_NOTIFY_SELECTION = 0x0004, // GDMN_SELCHANGE
    GDM_NOTIFY_VIEW = 0x0008,      // GDMN_VIEWCHANGE
    GDM_NOTIFY_ALL = 0x000F,
};

// The notification codes, from a range of the control's own (as the common controls have
// theirs). Each comes with an NMGLASSDEFECTMAP.
const UINT GDMN_FIRST = 0U - 3200U;
const UINT GDMN_HOVER = GDMN_FIRST - 0;      // the defect under the pointer changed (-1: none),
                                             // and the pointer left the control
const UINT GDMN_CLICK = GDMN_FIRST - 1;      // a left click without a drag
const UINT GDMN_DBLCLK = GDMN_FIRST - 2;     // a left double click
const UINT GDMN_RCLICK = GDMN_FIRST - 3;     // a right click without a drag
const UINT GDMN_SELCHANGE = GDMN_FIRST - 4;  // the selection changed (by a gesture or by
                                             // SetSelectedDefects or ClearSelection)
const UINT GDMN_VIEWCHANGE = GDMN_FIRST - 5; // the zoom, the centre or the client size changed,
                                             // by any means (sent after the next paint)
const UINT GDMN_GETTIPTEXT = GDMN_FIRST - 6; // an NMGLASSDEFECTMAPTIP: the host may replace the
                                             // tooltip's text (sent whenever tooltips are on)
const UINT GDMN_LAST = GDMN_FIRST - 19;

struct NMGLASSDEFECTMAP {
    NMHDR hdr;
    int nDefect;           // the defect concerned (under the pointer), -1 for none
    CPoint ptClient;       // the pointer, in client pixels
    D2D1_POINT_2F ptGlass; // the glass point at the centre of that pixel (for GDMN_VIEWCHANGE
                           // the view centre)
    UINT nFlags;           // the message's MK_ key and button flags
};

// GDMN_GETTIPTEXT: pszText holds the control's text (class name, id, position and size,
// one per line) in a buffer of cchTextMax characters; the host may write its own there.
struct NMGLASSDEFECTMAPTIP {
    NMGLASSDEFECTMAP nm;
    LPSTR pszText;
    int cchTextMax;
};

// Built-in navigation for EnableNavigation; none is on unless the host asks.
enum {
    GDM_NAV_WHEEL = 0x0001,   // the wheel zooms at the pointer (with the focus)
    GDM_NAV_PAN = 0x0002,     // a left drag pans, the glass point under the pointer following it
    GDM_NAV_BOXZOOM = 0x0004, // a right drag draws a rectangle and zooms to it
    GDM_NAV_DBLCLK = 0x0008,  // a left double click zooms in twice at the pointer (the window
                              // class needs CS_DBLCLKS)
    GDM_NAV_KEYS = 0x0010,    // with the focus: the arrows pan, + and - zoom, Home resets
    GDM_NAV_SELECT = 0x0020,  // a click selects the defect under the pointer, Shift adds or
                              // removes it; Ctrl with a left drag selects those in the rectangle
    GDM_NAV_ALL = 0x003F,
};

// The map control. Construct it, optionally hand it a plate record, then create its window
// with CWnd's creation methods as a child of a window of the host.
class AFX_EXT_CLASS CGlassDefectMap : public CWnd {
    DECLARE_DYNAMIC(CGlassDefectMap)

public:
    CGlassDefectMap(CWnd* pParentWnd = NULL);
    virtual ~CGlassDefectMap();

protected:
    DECLARE_MESSAGE_MAP()

public:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);

    void SetDrawData_Glass(const CDrawData_Glass& drawGlass);
    void SetParentWnd(CWnd* pParentWnd);
    void SetMapBackColor(UINT nColor);
    void SetMapZoomLevel(float fZoomLevel);
    void SetMapCenterPoint(const CPoint& ptCenter);
    void SetMapDefaultValue();

protected:
    void InitGlassDefectMap();
    void CalTransformMatrix();
    void CalCornerTransformMatrix(const D2D1_SIZE_F& szTranslate, const D2D1_SIZE_F& szScale,
                                  const D2D1_POINT_2F& ptScaleCenter, const D2D1_SIZE_F& szClient,
                                  const CDrawData_Glass* pGlass, D2D1_MATRIX_3X2_F& matCorner);
    void DrawGlassLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest);
    void DrawCellLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest);
    void DrawDefectLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest);
    void ReleaseAllLayers();
    void UpdateCellLayer(ID2D1RenderTarget* pParentTarget);
    void UpdateDefectLayer(ID2D1RenderTarget* pParentTarget);
    void UpdateDrawData(ID2D1RenderTarget* pRenderTarget, const CDrawData* pDrawData, float fScale);
    void UpdateGlassLayer(ID2D1RenderTarget* pParentTarget);
    void UpdateGlassCorner(ID2D1RenderTarget* pRenderTarget, const CDrawData_Glass* pGlass,
                           const D2D1_SIZE_F& szScale);
    void UpdateGlassRuler(ID2D1RenderTarget* pRenderTarget, const CDrawData_Glass* pGlass,
                          const D2D1_SIZE_F& szScale);

    // Beyond the first system. Everything below is additive: the members above keep their
    // order and meaning, and a control on which none of this is used paints as before.
public:
    afx_msg void OnSize(UINT nType, int cx, int cy);

    // Defects. SetDefects copies the array and replaces the list (drawn first to last);
    // GetDefect returns null out of range.
    void SetDefects(const CDrawData_Defect* pDefects, size_t nCount);
    void ClearDefects();
    size_t GetDefectCount() const;
    const CDrawData_Defect* GetDefect(size_t nIndex) const;
    void SetDefectClass(UINT nClass, const CDrawData_DefectClass& style);
    // Gives the style the class is drawn in: TRUE when the host set it, FALSE when it is
    // the built-in default.
    BOOL GetDefectClass(UINT nClass, CDrawData_DefectClass& style) const;
    // The index of the topmost (last drawn) visible defect whose drawn mark, grown by
    // nTolerance pixels, contains the centre of the client pixel; -1 if none.
    int HitTestDefect(const CPoint& ptClient, int nTolerance = 3) const;
    // Every defect (visible or not) whose extent meets the glass rectangle, given in any
    // corner order, in drawing order; returns how many. vecIndex is replaced.
    size_t GetDefectsInRect(const D2D1_RECT_F& rcGlass, std::vector<size_t>& vecIndex) const;
    // A ring around one defect (-1 for none), drawn over the cached layers.
    void SetHighlightDefect(int nIndex);
    void SetCells(const std::vector<CDrawData>& vecCell);
    const std::vector<CDrawData>& GetCells() const;
    // Conversions through the view as the next paint draws it. A client point names a
    // pixel, whose centre (x + 0.5, y + 0.5) is converted; GlassToClient gives client
    // DIPs. FALSE, with the output untouched, when the view cannot be inverted (a zero or
    // non-finite scale) or the result would not be finite.
    BOOL ClientToGlass(const CPoint& ptClient, D2D1_POINT_2F& ptGlass) const;
    BOOL GlassToClient(const D2D1_POINT_2F& ptGlass, D2D1_POINT_2F& ptClient) const;
    void SetLayerVisible(int nLayer, BOOL bVisible);
    void SetDefectViewMode(int nMode);
    void SetLegendVisible(BOOL bVisible);
    // The visible defects counted per GDM_DENSITY_CELL-pixel cell of the client area under
    // the view the next paint draws (what GDM_DEFECTS_DENSITY shows), row by row, top
    // first; returns the number counted. vecCount is replaced.
    size_t GetDefectDensity(std::vector<UINT>& vecCount, UINT& nColumns, UINT& nRows) const;

protected:
    // The view the next paint draws under (what CalTransformMatrix stores), computed without
    // writing any member.
    void CalViewTransform(D2D1_MATRIX_3X2_F& matTransform, D2D1_SIZE_F& szScale,
                          D2D1_SIZE_F& szTranslate) const;
    // Drops one cached layer (GDM_LAYER_...) and repaints.
    void ReleaseLayer(int nLayer);
    // Drawn at paint time over the cached layers: the highlight ring and the legend.
    void DrawDefectHighlight(ID2D1RenderTarget* pRenderTarget);
    void DrawDefectLegend(ID2D1RenderTarget* pRenderTarget);
    // The background and the static layers from one composed copy, for a control with
    // defects; FALSE when the layers must be drawn one by one.
    bool DrawFlatLayer(ID2D1RenderTarget* pRenderTarget);
    void NoteStaticLayers();

public:
    // Navigation. The view centre is the glass point shown at the centre of the client
    // area; until it is set the view is the one the control has always shown (the plate
    // centred), and GetMapViewCenter gives the plate's centre. ZoomAt multiplies the zoom
    // level and keeps the glass point under the client pixel ptClient where it is;
    // ZoomToRect shows the glass rectangle (in any corner order) as large as it fits,
    // centred. Each refuses values that are not finite, a factor that is not positive, a
    // rectangle without area and a view that could not be drawn, changing nothing; each
    // drops the layers and repaints only when the view changes. SetMapDefaultValue also
    // returns to the centred view. (For an origin corner outside 0 to 3 the view is not
    // fitted, and a view centre does not move it.)
    void SetMapViewCenter(const D2D1_POINT_2F& ptGlass);
    D2D1_POINT_2F GetMapViewCenter() const;
    void ZoomAt(float fFactor, const CPoint& ptClient);
    void ZoomToRect(const D2D1_RECT_F& rcGlass);

    // The ruler style, GDM_RULERS_CLASSIC (the default) or GDM_RULERS_READABLE; any other
    // value is refused. The readable labels' size in DIPs (12 unless set); a size that is
    // not finite and positive is refused. Each drops the layers when it changes something.
    void SetRulerStyle(int nStyle);
    void SetRulerFontSize(float fDips);

protected:
    // The readable style's rulers. The grid lines and ticks are drawn into the glass layer
    // in place of UpdateGlassRuler's (the same lines, only those that can show), under the
    // render target's view transform. The labels have a layer of their own, drawn over the
    // cells and defects (frozen along the client's edge they may lie over the plate): a
    // bitmap of the client's pixels, built with the other layers and released with them.
    void UpdateReadableRuler(ID2D1RenderTarget* pRenderTarget, const CDrawData_Glass* pGlass,
                             const D2D1_SIZE_F& szScale);
    void UpdateLabelLayer(ID2D1RenderTarget* pParentTarget);
    void DrawLabelLayer(ID2D1RenderTarget* pRenderTarget, const D2D1_RECT_F* prcDest);

    // Interaction. Everything here is off until the host turns it on; the forwarding of
    // left-button and move messages to the host goes on unchanged whatever is on.
public:
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnMouseLeave();

    // The notifications the host gets (GDM_NOTIFY_... bits; 0, the default, sends none).
    void SetNotifyMask(UINT nMask);
    UINT GetNotifyMask() const;
    // The built-in navigation (GDM_NAV_... bits; 0 by default). A click is a press and a
    // release that move less than the system's drag distance (SM_CXDRAG, SM_CYDRAG).
    void EnableNavigation(UINT nFlags);
    UINT GetNavigation() const;
    // The selected defects, by index, drawn apart from the highlight over the cached layers.
    // SetSelectedDefects leaves out indices beyond the list and repeats; a new defect list
    // clears the selection. GetSelectedDefects replaces vecIndex (ascending) and returns the
    // count.
    void SetSelectedDefects(const std::vector<size_t>& vecIndex);
    size_t GetSelectedDefects(std::vector<size_t>& vecIndex) const;
    void ClearSelection();
    // A box by the pointer, inside the client area, naming the defect under it (its class,
    // id, position and size, or the host's text from GDMN_GETTIPTEXT). Off by default.
    void SetTooltipsEnabled(BOOL bEnable);
    BOOL GetTooltipsEnabled() const;

    // What the setters set.
    float GetMapZoomLevel() const;
    UINT GetMapBackColor() const;
    const CDrawData_Glass& GetDrawData_Glass() const;
    int GetRulerStyle() const;
    float GetRulerFontSize() const;
    int GetDefectViewMode() const;
    BOOL IsLegendVisible() const;
    BOOL IsLayerVisible(int nLayer) const;
    int GetHighlightDefect() const;
    // The glass rectangle the client area shows (left < right, top < bottom); FALSE when the
    // view cannot be inverted or the client is empty.
    BOOL GetVisibleGlassRect(D2D1_RECT_F& rcGlass) const;
    // The zoom levels ZoomAt, ZoomToRect and the navigation stay within (SetMapZoomLevel is
    // not limited). Unless the host sets them the range is 0.01 up to the zoom at which a
    // wheel step keeps the glass point under the pointer within a small fraction of a pixel
    // for the plate at hand (float precision runs out beyond it). Limits that are not finite
    // and positive, or with fMin above fMax, are refused.
    void SetZoomLimits(float fMin, float fMax);
    void GetZoomLimits(float& fMin, float& fMax) const;
    // Drops every layer and repaints: what a host calls after SetDrawData_Glass.
    void RefreshMap();
    // The threads that build the defect layer, its rows shared between them: 0, the default,
    // as many as the processors the process may run on (by its affinity); 1, everything on
    // the calling thread; a count below 0 counts as 0. Every pixel is the same whatever the
    // count, and every call returns with the work done, on the control's thread.
    void SetWorkerThreads(int nThreads);
    int GetWorkerThreads() const;

protected:
    // Sends the notification nCode (with an NMGLASSDEFECTMAP) when the mask asks for its bit;
    // FALSE when the host destroyed the control while it handled it.
    BOOL SendMapNotify(UINT nCode, int nDefect, const CPoint& ptClient, UINT nFlags);
    // GDMN_VIEWCHANGE when the view differs from the one last sent; FALSE as above.
    BOOL NotifyViewChange();
    // The defect under the pointer, its tooltip and GDMN_HOVER; FALSE as above.
    BOOL UpdateHover(const CPoint& ptClient, UINT nFlags);
    // The interaction's share of a mouse message the control got (after its forwarding);
    // FALSE when the host destroyed the control meanwhile.
    BOOL HandlePointer(UINT nMsg, UINT nFlags, const CPoint& point);
    // Replaces the selection and sends GDMN_SELCHANGE when it changed; FALSE as above.
    BOOL ApplySelection(std::vector<size_t>& vecIndex);
    // Whether the defect layer shows marks (shown, and not in density mode): what is drawn
    // there is hit, selected and ringed.
    BOOL IsDefectLayerShown() const;

public:
    // Views for inspection data; each is off (or as before) until set, and each drops the
    // layers it changes and repaints, only when it changes something.
    //
    // The readable rulers' pitch: GDM_PITCH_FIXED (the default, the record's pitches) or
    // GDM_PITCH_AUTO, a pitch of 1, 2 or 5 times a power of ten glass units per axis chosen
    // from the zoom so that the labels stand about 80 to 150 pixels apart, the grid lines
    // following it. The classic rulers always keep the record's pitches. Any other mode is
    // refused.
    void SetRulerPitchMode(int nMode);
    int GetRulerPitchMode() const;
    // A scale bar of a round length (1, 2 or 5 times a power of ten glass units, 60 to 160
    // pixels long) with its length written above it, in a corner of the client area (the
    // bottom left unless another hides less of the labels and the plate); off by default.
    void SetScaleBarVisible(BOOL bVisible);
    // Sized defects drawn no smaller than their class's mark: one whose extent on screen is
    // smaller than the mark both ways is drawn as its class's mark at its centre, any other
    // as its extent with each side at least the mark's size; hit-tests and the highlight
    // ring follow what is drawn. Off by default (sized defects at their extent).
    void SetDefectMinimumMark(BOOL bMinimum);
    // The legend's corner of the client area: 0 top-left, 1 top-right (the default),
    // 2 bottom-left, 3 bottom-right, or GDM_LEGEND_AUTO, the corner where it covers the
    // least of the plate and none of the readable rulers' labels where any corner can.
    // Any other value is refused.
    void SetLegendPosition(int nCorner);
    // The density view's cell: a square of this side in glass units from the plate's
    // origin, or 0 (the default) for GDM_DENSITY_CELL pixels of the client. A side that is
    // not finite, or is negative, is refused. The legend's ramp says what it counts per.
    void SetDensityCellSize(float fGlass);

protected:
    CWnd* m_pParentWnd;                // receives the forwarded mouse messages; not owned
    IWICImagingFactory* m_pWICFactory; // required by InitGlassDefectMap, otherwise unused
    ID2D1Factory* m_pD2DFactory;       // makes the window render target and the mark
    IDWriteFactory* m_pDWriteFactory;  // text formats and layouts of the ruler labels
    ID2D1Bitmap* m_pGlassLayer;        // cached plate, rulers and corner mark
    ID2D1Bitmap* m_pCellLayer;         // cached cell rectangles
    ID2D1Bitmap* m_pDefectLayer;       // cached defects, at the client's density
    ID2D1HwndRenderTarget* m_pRenderTarget;
    D2D1_RECT_F m_rcClient;           // (0, 0, client width, client height)
    D2D1_SIZE_U m_szClientPixel;      // client size in pixels
    D2D1_SIZE_F m_szClient;           // the same size in device-independent pixels
    D2D1_SIZE_U m_szLayerPixel;       // four times the client's pixels in each direction
    D2D1_MATRIX_3X2_F m_matTransform; // glass units to client DIPs, set by CalTransformMatrix
    int m_nScaleMode;                 // how the plate is fitted; 0 fits the whole plate
    float m_fZoomLevel;
    CPoint m_ptMapCenter;      // stored and compared; the view does not use it
    D2D1_SIZE_F m_szTranslate; // X offset in width, Y offset in height
    D2D1_SIZE_F m_szScale;     // DIPs per glass unit, negative on a mirrored axis
    D2D1_POINT_2F m_ptScaleCenter;
    UINT m_nMapBackColor; // background colour, 0xRRGGBB
    BOOL m_bShowGlassLayer;
    BOOL m_bShowCellLayer;
    BOOL m_bShowDefectLayer;
    CDrawData_Glass m_drawGlass;
    std::vector<CDrawData> m_vecCell; // the cells, drawn first to last

    // Beyond the members above, whose order host and library share: one pointer to the
    // control's own state, made by the constructor and deleted by the destructor. It is the
    // last member, and stays the last, whatever the control gains.
    CGlassDefectMapState* m_pState;
};
