/*
 * Draws a list of strings, one below another, in a child window. The two factories are made with
 * the object and kept until it ends, while the render target is made by the first paint that needs
 * it and dropped on a resize or when Direct2D reports it lost. SetLines only stores the text and
 * invalidates the window; the drawing itself happens in OnPaint.
 */
#include "text_panel.h"

#include <GlassDefectMap.h>

namespace glassmap {
namespace {

const WCHAR kFamily[] = {'C', 'a', 'l', 'i', 'b', 'r', 'i', 0};
const WCHAR kLocale[] = {'e', 'n', '-', 'u', 's', 0};
const FLOAT kFontSize = 13.0f;

// Clears the pointer as well, so a second call does nothing and OnPaint can tell from a null
// target that it must make one.
template <class T> void Release(T** pp) {
    if (*pp) {
        (*pp)->Release();
        *pp = nullptr;
    }
}

// The line as UTF-16 (the text is ASCII).
std::basic_string<WCHAR> Wide(const std::string& str) {
    return std::basic_string<WCHAR>(str.begin(), str.end());
}

} // namespace

BEGIN_MESSAGE_MAP(CTextPanel, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
END_MESSAGE_MAP()

CTextPanel::CTextPanel(UINT nBackColor, UINT nTextColor)
    : m_nBackColor(nBackColor), m_nTextColor(nTextColor) {
    // If a factory cannot be made its pointer stays null, and OnPaint then draws nothing.
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), NULL,
                      reinterpret_cast<void**>(&m_pD2DFactory));
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(&m_pDWriteFactory));
}

CTextPanel::~CTextPanel() {
    // Destroyed here, while the members that the message handlers use still exist.
    if (GetSafeHwnd())
        DestroyWindow();
    ReleaseTarget();
    Release(&m_pDWriteFactory);
    Release(&m_pD2DFactory);
}

BOOL CTextPanel::CreatePanel(CWnd* pParent, const RECT& rect, BOOL bVisible) {
    // Class style 0 comes with no background brush, so nothing is erased before a paint; OnPaint
    // clears the whole area itself.
    return Create(AfxRegisterWndClass(0), _T(""), WS_CHILD | (bVisible ? WS_VISIBLE : 0), rect,
                  pParent, 0);
}

void CTextPanel::SetLines(const std::vector<std::string>& vecLines) {
    if (vecLines == m_vecLines)
        return;
    m_vecLines = vecLines;
    // Lines may be set before the window exists; its first paint shows them.
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTextPanel::ReleaseTarget() {
    Release(&m_pTarget);
}

void CTextPanel::OnSize(UINT, int, int) {
    // The next paint makes the target at the new size.
    ReleaseTarget();
    Invalidate(FALSE);
}

void CTextPanel::OnPaint() {
    // Constructed before any early return, because it validates the update region: without that,
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_pD2DFactory || !m_pDWriteFactory)
        return;
    RECT rc;
    GetClientRect(&rc);
    if (rc.right <= 0 || rc.bottom <= 0)
        return;
    if (!m_pTarget &&
        m_pD2DFactory->CreateHwndRenderTarget(
            D2D1::RenderTargetProperties(),
            D2D1::HwndRenderTargetProperties(
                m_hWnd, D2D1::SizeU(static_cast<UINT32>(rc.right), static_cast<UINT32>(rc.bottom))),
            &m_pTarget) != S_OK)
        return;
    IDWriteTextFormat* pFormat = nullptr;
    ID2D1SolidColorBrush* pBrush = nullptr;
    if (m_pDWriteFactory->CreateTextFormat(kFamily, NULL, DWRITE_FONT_WEIGHT_NORMAL,
                                           DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                           kFontSize, kLocale, &pFormat) != S_OK ||
        m_pTarget->CreateSolidColorBrush(CDrawData::ConvertColor(m_nTextColor, 1.0f), &pBrush) !=
            S_OK) {
        Release(&pFormat);
        Release(&pBrush);
        return;
    }
    m_pTarget->BeginDraw();
    m_pTarget->Clear(CDrawData::ConvertColor(m_nBackColor, 1.0f));
    // The margin is taken off both sides: a 340 pixel client area leaves 328 for text.
    const FLOAT fWidth = static_cast<FLOAT>(rc.right - 2 * kMargin);
    for (size_t i = 0; i < m_vecLines.size(); ++i) {
        const std::basic_string<WCHAR> text = Wide(m_vecLines[i]);
        IDWriteTextLayout* pLayout = nullptr;
        if (m_pDWriteFactory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()),
                                               pFormat, fWidth, static_cast<FLOAT>(kLineHeight),
                                               &pLayout) != S_OK) {
            Release(&pLayout);
            continue;
        }
        // Tops fall at 3, 21, 39 and so on, so a single line in a panel 24 pixels high has 3
        // pixels above and below it.
        m_pTarget->DrawTextLayout(
            D2D1::Point2F(static_cast<FLOAT>(kMargin),
                          static_cast<FLOAT>(kMargin / 2 + static_cast<int>(i) * kLineHeight)),
            pLayout, pBrush, D2D1_DRAW_TEXT_OPTIONS_NONE);
        Release(&pLayout);
    }
    if (m_pTarget->EndDraw() == static_cast<HRESULT>(D2DERR_RECREATE_TARGET))
        ReleaseTarget();
    Release(&pBrush);
    Release(&pFormat);
}

} // namespace glassmap
