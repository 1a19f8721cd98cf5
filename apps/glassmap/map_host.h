// The host side of glassmap: a top-level window of its own with the map control as its
// child, written as an ordinary MFC host writes it.
#pragma once

#include <GlassDefectMap.h>

#include <functional>
#include <memory>
#include <string>

#include "options.h"

namespace glassmap {

// The control as this host uses it. Deriving gives the host the protected members it
// needs: dropping the layers after a new glass record, and the record and zoom level it
// shows. (Client positions go to glass units through the control's own ClientToGlass.)
class CMapControl : public CGlassDefectMap {
public:
    // Replaces the glass record and drops the layers, so that the next paint shows it.
    void ApplyGlass(const CDrawData_Glass& glass);
    const CDrawData_Glass& Glass() const { return m_drawGlass; }
    float ZoomLevel() const { return m_fZoomLevel; }
};

// The host's top-level window. It receives the mouse messages the control forwards and
// the control's notifications (ON_NOTIFY), and hands them to whoever listens.
class CHostWnd : public CWnd {
public:
    using MouseListener = std::function<void(UINT message, UINT flags, CPoint client)>;
    using NotifyListener = std::function<void(UINT code, const NMGLASSDEFECTMAP& nm)>;
    void SetMouseListener(MouseListener listener) { m_listener = std::move(listener); }
    void SetNotifyListener(NotifyListener listener) { m_notifyListener = std::move(listener); }

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMapNotify(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void Notify(UINT message, UINT flags, CPoint point);
    MouseListener m_listener;
    NotifyListener m_notifyListener;
};

// A captured frame: row-major 0xAARRGGBB.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // Where capture could read the window's own frame without a copy, its pixels are there
    // (and `pixels` is empty), kept alive by `shared`.
    const uint32_t* view = nullptr;
    std::shared_ptr<const void> shared;
    const uint32_t* data() const { return view ? view : pixels.data(); }
    bool presented = false;   // the control presented a frame (else it is transparent)
    bool outOfMemory = false; // the frame, or its copy, did not fit in memory (it is empty)
};

// The host window and its control, set up from the command line.
class MapHost {
public:
    MapHost();
    ~MapHost();
    MapHost(const MapHost&) = delete;
    MapHost& operator=(const MapHost&) = delete;

    // Creates the host window and the control at the options' client size and applies the
    // options to the control. On failure returns false with a one-line reason.
    bool Create(const Options& options, std::string& error);
    // Gives the host's window and the control's a new client size; the control follows it
    // and refits the map (the same control, its view kept).
    bool Resize(int width, int height, std::string& error);
    // Lets the control paint if anything is invalid, or in any case when `force` is set;
    // returns whether it painted.
    bool Paint(bool force = false);
    // The control's last presented frame (frame_capture.cpp; on Windows, what the screen
    // shows of the control's window, win32/window_capture.cpp).
    Frame Capture() const;
    // Before Create: makes the control a top-level window of its own (the host window stays
    // hidden and still receives the forwarded mouse messages), for platforms that can read
    // back only a top-level window's frame. The map is the same.
    void UseTopLevelControl() { m_bTopLevelControl = true; }
    // Before Create: the host's window is this many pixels taller than the control, which
    // keeps its top; the room below is the host's (the live view's status line).
    void SetExtraHeight(int nHeight) { m_extraHeight = nHeight; }

    CMapControl& Control() { return *m_control; }
    CHostWnd& Host() { return *m_host; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    bool CreateControl(std::string& error);

    std::unique_ptr<CHostWnd> m_host;
    std::unique_ptr<CMapControl> m_control;
    int m_width = 0;
    int m_height = 0;
    bool m_bTopLevelControl = false;
    int m_extraHeight = 0;
};

} // namespace glassmap
