// The frame capture of glassmap on Windows: what the screen shows of the control's window,
// read through the window's device context into a 32-bit top-down DIB.
//
// Direct2D presents a window's frame to the screen, not to memory the host could read, so
// the screen is where it is read back. Under Wine this works for a top-level window only
// (a child window's frame reads back black), hence MapHost::UseTopLevelControl.
#include "map_host.h"

namespace glassmap {

Frame MapHost::Capture() const {
    Frame frame;
    HWND hWnd = m_control->GetSafeHwnd();
    RECT rcClient;
    if (hWnd == NULL || !::GetClientRect(hWnd, &rcClient))
        return frame;
    const int width = rcClient.right - rcClient.left;
    const int height = rcClient.bottom - rcClient.top;
    if (width <= 0 || height <= 0)
        return frame;

    HDC hdcWindow = ::GetDC(hWnd);
    if (hdcWindow == NULL)
        return frame;
    HDC hdcMemory = ::CreateCompatibleDC(hdcWindow);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height; // top-down rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = NULL;
    HBITMAP hBitmap = hdcMemory != NULL
                          ? ::CreateDIBSection(hdcMemory, &bmi, DIB_RGB_COLORS, &pBits, NULL, 0)
                          : NULL;
    if (hBitmap != NULL) {
        HGDIOBJ hOld = ::SelectObject(hdcMemory, hBitmap);
        if (::BitBlt(hdcMemory, 0, 0, width, height, hdcWindow, 0, 0, SRCCOPY)) {
            ::GdiFlush();
            // A DIB pixel is 0x00RRGGBB; the frame is opaque 0xAARRGGBB.
            const DWORD* pPixels = static_cast<const DWORD*>(pBits);
            frame.width = width;
            frame.height = height;
            frame.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            for (size_t i = 0; i < frame.pixels.size(); ++i)
                frame.pixels[i] = 0xFF000000u | (pPixels[i] & 0x00FFFFFFu);
        }
        ::SelectObject(hdcMemory, hOld);
        ::DeleteObject(hBitmap);
    }
    if (hdcMemory != NULL)
        ::DeleteDC(hdcMemory);
    ::ReleaseDC(hWnd, hdcWindow);
    return frame;
}

} // namespace glassmap
