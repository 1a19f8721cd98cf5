// A child window of glassmap's live view that shows lines of text: the status line under
// the map and the help over it. It paints with Direct2D and DirectWrite, as the control
// does, so that its frame is captured with the host's window.
#pragma once

#include <afxwin.h>
#include <d2d1.h>
#include <dwrite.h>

#include <string>
#include <vector>

namespace glassmap {

class CTextPanel : public CWnd {
public:
    CTextPanel(UINT nBackColor, UINT nTextColor);
    virtual ~CTextPanel();

    // Creates the panel as a child of pParent at rect, visible or not.
    BOOL CreatePanel(CWnd* pParent, const RECT& rect, BOOL bVisible);
    // The lines shown, top first; repaints when they change.
    void SetLines(const std::vector<std::string>& vecLines);
    const std::vector<std::string>& Lines() const { return m_vecLines; }

    // Each line's height in pixels, and the margin around the text.
    static const int kLineHeight = 18;
    static const int kMargin = 6;

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseTarget();

    UINT m_nBackColor; // 0xRRGGBB
    UINT m_nTextColor;
    std::vector<std::string> m_vecLines;
    ID2D1Factory* m_pD2DFactory = nullptr;
    IDWriteFactory* m_pDWriteFactory = nullptr;
    ID2D1HwndRenderTarget* m_pTarget = nullptr;
};

} // namespace glassmap
