// CGlassDefectMap's identity, construction, window creation, destruction and plain setters.
#include "control/control_private.h"

#include <objbase.h>

IMPLEMENT_DYNAMIC(CGlassDefectMap, CWnd)

BEGIN_MESSAGE_MAP(CGlassDefectMap, CWnd)
ON_WM_PAINT()
ON_WM_CREATE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SIZE()
// The interaction's messages, after the first ones: with nothing turned on each handler
// takes CWnd's default path.
ON_WM_MOUSEWHEEL()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
ON_WM_SETCURSOR()
ON_WM_CAPTURECHANGED()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

void ReleaseDeviceResources(ID2D1Bitmap** ppFirstLayer, ID2D1Bitmap** ppSecondLayer,
                            ID2D1Bitmap** ppThirdLayer, ID2D1HwndRenderTarget** ppRenderTarget) {
    SafeRelease(ppFirstLayer);
    SafeRelease(ppSecondLayer);
    SafeRelease(ppThirdLayer);
    if (ppRenderTarget != NULL)
        SafeRelease(ppRenderTarget);
}

CGlassDefectMap::CGlassDefectMap(CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd), m_pWICFactory(NULL), m_pD2DFactory(NULL), m_pDWriteFactory(NULL),
      m_pGlassLayer(NULL), m_pCellLayer(NULL), m_pDefectLayer(NULL), m_pRenderTarget(NULL),
      m_pState(new CGlassDefectMapState) {
    // S_OK and S_FALSE both count one initialisation that CoUninitialize must balance. A
    // thread that already belongs to the multithreaded apartment gets RPC_E_CHANGED_MODE,
    // and an unpaired CoUninitialize would then tear down the host's apartment. The flag is
    // the control's own, so that it lives exactly as long as the control, static ones
    // included.
    m_pState->m_bComInitialized = SUCCEEDED(CoInitialize(NULL)) ? TRUE : FALSE;

    // The results are not examined: a factory that cannot be made stays null, and every
    // later use tests the member.
    CoCreateInstance(CLSID_WICImagingFactory2, NULL, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<LPVOID*>(&m_pWICFactory));
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), NULL,
                      reinterpret_cast<void**>(&m_pD2DFactory));
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(&m_pDWriteFactory));

    // Nothing reads the sizes before the window exists; zero is their start value.
    m_rcClient = D2D1::RectF(0.0f, 0.0f, 0.0f, 0.0f);
    m_szClientPixel = D2D1::SizeU(0, 0);
    m_szClient = D2D1::SizeF(0.0f, 0.0f);
    m_szLayerPixel = D2D1::SizeU(0, 0);

    m_nScaleMode = 0;
    m_fZoomLevel = 0.9f;
    m_ptMapCenter = CPoint(0, 0);
    m_szTranslate = D2D1::SizeF(0.0f, 0.0f);
    m_szScale = D2D1::SizeF(1.0f, 1.0f);
    m_ptScaleCenter = D2D1::Point2F(0.0f, 0.0f);
    m_nMapBackColor = 0xFFFFFF;
    m_bShowGlassLayer = TRUE;
    m_bShowCellLayer = TRUE;
    m_bShowDefectLayer = TRUE;

    CDrawData cell;
    cell.m_nLineColor = 0x969696;
    cell.m_nFillColor = 0xD2D237;
    cell.m_fLineWidth = 1.0f;
    cell.m_fLineOpacity = 1.0f;
    cell.m_fFillOpacity = 1.0f;
    cell.m_rcDraw = D2D1::RectF(100.0f, 100.0f, 400.0f, 400.0f);
    m_vecCell.push_back(cell);

    m_matTransform = D2D1::Matrix3x2F::Identity();
}

CGlassDefectMap::~CGlassDefectMap() {
    // A host may delete the control while it handles a message the control forwarded; the
    // handler that sent it must then leave the object alone.
    ForgetMouseForward(m_pState->m_pMouseForward);

    // Bitmaps before the render target that made them, the render target before the
    // factories, and COM last, once nothing of the control holds a COM object.
    SafeRelease(&m_pState->m_pLabelLayer); // the readable style's labels
    SafeRelease(&m_pState->m_pFlatLayer);
    SafeRelease(&m_pState->m_pKeptDefectLayer);
    ReleaseDeviceResources(&m_pDefectLayer, &m_pCellLayer, &m_pGlassLayer, &m_pRenderTarget);
    SafeRelease(&m_pDWriteFactory);
    SafeRelease(&m_pD2DFactory);
    SafeRelease(&m_pWICFactory);

    const BOOL bComInitialized = m_pState->m_bComInitialized;
    delete m_pState;
    m_pState = NULL;
    if (bComInitialized)
        CoUninitialize();
}

int CGlassDefectMap::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;

    InitGlassDefectMap();
    return 0;
}

void CGlassDefectMap::SetDrawData_Glass(const CDrawData_Glass& drawGlass) {
    // The new record shows once the layers are next released and rebuilt.
    m_drawGlass = drawGlass;
}

void CGlassDefectMap::SetParentWnd(CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
}

void CGlassDefectMap::SetMapBackColor(UINT nColor) {
    m_nMapBackColor = nColor;

    // The background belongs to no layer, so a repaint is all it needs. Without a window,
    // InvalidateRect(NULL, ...) would mean every window; there is nothing to repaint yet.
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

void CGlassDefectMap::InitGlassDefectMap() {
    if (m_pD2DFactory == NULL || m_pWICFactory == NULL)
        return;

    // A failed call leaves the rectangle empty, and the sizes zero.
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &rc);
    const LONG w = rc.right - rc.left;
    const LONG h = rc.bottom - rc.top;

    m_szClientPixel = D2D1::SizeU(static_cast<UINT32>(w), static_cast<UINT32>(h));
    m_szLayerPixel = D2D1::SizeU(4u * static_cast<UINT32>(w), 4u * static_cast<UINT32>(h));
    m_szClient = D2D1::SizeF(static_cast<FLOAT>(w), static_cast<FLOAT>(h));
    m_rcClient = D2D1::RectF(0.0f, 0.0f, static_cast<FLOAT>(w), static_cast<FLOAT>(h));

    // A second creation replaces the render target; bitmaps made with the old one cannot
    // be drawn on the new one, so they go first.
    SafeRelease(&m_pState->m_pLabelLayer); // the readable style's labels
    SafeRelease(&m_pState->m_pFlatLayer);
    m_pState->m_bDefectLayerMarks = FALSE;
    SafeRelease(&m_pState->m_pKeptDefectLayer);
    ReleaseDeviceResources(&m_pGlassLayer, &m_pCellLayer, &m_pDefectLayer, &m_pRenderTarget);

    CreateWindowRenderTarget(m_pD2DFactory, m_hWnd, m_szClientPixel, &m_pRenderTarget);
}

void CGlassDefectMap::ReleaseAllLayers() {
    m_pState->m_bDefectLayerMarks = FALSE;
    SafeRelease(&m_pState->m_pKeptDefectLayer);
    SafeRelease(&m_pState->m_pLabelLayer); // the readable style's labels
    SafeRelease(&m_pState->m_pFlatLayer);
    ReleaseDeviceResources(&m_pGlassLayer, &m_pCellLayer, &m_pDefectLayer, NULL);

    // Every paint clears and redraws the whole client area, so nothing needs erasing.
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}
