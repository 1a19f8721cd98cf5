// CWnd and its windows: attachment during creation through the creation hook, creation
// failing on -1 from OnCreate, the permanent and temporary handle maps returning to where
// they started, subclassing and attaching existing windows, and the wrappers of Create.
#include <afxwin.h>

#include <gtest/gtest.h>
#include <platform/testing.h>

#include <string>
#include <vector>

#include "mfc_private.h"
#include "test_window.h"

using namespace mfctest;
namespace pt = platform::testing;

namespace {

// Records the messages that reach the object's WindowProc, and its PostNcDestroy calls.
class CTraceWnd : public CWnd {
public:
    std::vector<UINT> m_seen;
    HWND m_hWndAtNcCreate = NULL;
    int m_createResult = 0;      // what OnCreate returns (when bDefaultFirst is false)
    bool m_defaultFirst = false; // OnCreate returns CWnd::OnCreate's result
    int* m_pPostNcDestroyCount = nullptr;
    bool m_deleteSelf = false;

protected:
    DECLARE_MESSAGE_MAP()

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        m_seen.push_back(message);
        if (message == WM_NCCREATE)
            m_hWndAtNcCreate = m_hWnd;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override {
        if (m_pPostNcDestroyCount != nullptr)
            ++*m_pPostNcDestroyCount;
        if (m_deleteSelf)
            delete this;
    }

public:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
        if (m_defaultFirst)
            return CWnd::OnCreate(lpcs);
        return m_createResult;
    }
};

BEGIN_MESSAGE_MAP(CTraceWnd, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

size_t Index(const std::vector<UINT>& v, UINT message) {
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == message)
            return i;
    }
    return v.size();
}

class WndTest : public testing::Test {
protected:
    void SetUp() override {
        RecordingClass();
        FailCreateClass();
        m_mapStart = mfc::PermanentMapSize();
        pt::ClearFaults();
    }
    void TearDown() override {
        pt::ClearFaults();
        AfxDeleteTempMap();
        EXPECT_EQ(m_mapStart, mfc::PermanentMapSize()) << "permanent map entries left behind";
        EXPECT_EQ(0u, mfc::TempMapSize());
    }
    size_t m_mapStart = 0;
};

TEST_F(WndTest, CreationAttachesBeforeTheFirstMessage) {
    CTraceWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, RecordingClass(), "t", WS_OVERLAPPED, 5, 6, 120, 90, NULL, NULL));
    ASSERT_NE(nullptr, wnd.m_hWnd);
    EXPECT_TRUE(::IsWindow(wnd.m_hWnd));
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(wnd.m_hWnd));
    EXPECT_EQ(&wnd, CWnd::FromHandle(wnd.m_hWnd));
    EXPECT_EQ(wnd.m_hWnd, wnd.GetSafeHwnd());
    EXPECT_EQ(wnd.m_hWnd, static_cast<HWND>(wnd));

    // WM_NCCREATE and WM_CREATE went through the object, with the handle already set.
    ASSERT_LT(Index(wnd.m_seen, WM_NCCREATE), wnd.m_seen.size());
    EXPECT_LT(Index(wnd.m_seen, WM_NCCREATE), Index(wnd.m_seen, WM_CREATE));
    EXPECT_LT(Index(wnd.m_seen, WM_CREATE), wnd.m_seen.size());
    EXPECT_EQ(wnd.m_hWnd, wnd.m_hWndAtNcCreate);
    // The window's procedure is MFC's; the class's own is kept for Default.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&AfxWndProc),
              ::GetWindowLongPtrA(wnd.m_hWnd, GWLP_WNDPROC));
    EXPECT_EQ(1, ClassCallCount(wnd.m_hWnd, WM_NCCREATE));

    CRect rc;
    wnd.GetClientRect(&rc);
    EXPECT_EQ(120, rc.Width());
    EXPECT_EQ(90, rc.Height());

    // The hook lived for the creation only.
    EXPECT_EQ(nullptr, mfc::GetThreadState().hHookCbt);
    EXPECT_EQ(0, mfc::GetThreadState().nHookDepth);

    HWND hWnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
}

TEST_F(WndTest, CreationFailsWhenOnCreateReturnsMinusOne) {
    static const struct {
        const char* what;
        bool defaultFirst; // OnCreate returns the class procedure's answer
        int createResult;  // otherwise OnCreate's own answer
        LPCSTR (*windowClass)();
        BOOL created;
    } cases[] = {
        {"handler answers -1", false, -1, &RecordingClass, FALSE},
        {"class procedure answers -1", true, 0, &FailCreateClass, FALSE},
        {"handler answers 0", false, 0, &RecordingClass, TRUE},
        {"class procedure answers 0", true, 0, &RecordingClass, TRUE},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        int postNcDestroys = 0;
        CTraceWnd wnd;
        wnd.m_defaultFirst = cases[i].defaultFirst;
        wnd.m_createResult = cases[i].createResult;
        wnd.m_pPostNcDestroyCount = &postNcDestroys;
        ClearClassCalls();
        const BOOL created =
            wnd.CreateEx(0, cases[i].windowClass(), "", WS_OVERLAPPED, 0, 0, 30, 30, NULL, NULL);
        EXPECT_EQ(cases[i].created, created);
        if (!created) {
            EXPECT_EQ(nullptr, wnd.m_hWnd);
            EXPECT_EQ(1, postNcDestroys);
            EXPECT_LT(Index(wnd.m_seen, WM_NCDESTROY), wnd.m_seen.size());
            EXPECT_EQ(m_mapStart, mfc::PermanentMapSize());
        } else {
            EXPECT_NE(nullptr, wnd.m_hWnd);
            EXPECT_EQ(0, postNcDestroys);
            EXPECT_TRUE(wnd.DestroyWindow());
            EXPECT_EQ(1, postNcDestroys);
        }
    }
}

// A creation that fails before the window exists (here: an unknown class) reports FALSE,
// still calls PostNcDestroy once, and leaves no hook behind.
TEST_F(WndTest, CreationFailingBeforeTheWindowExistsCleansUp) {
    int postNcDestroys = 0;
    CTraceWnd wnd;
    wnd.m_pPostNcDestroyCount = &postNcDestroys;
    EXPECT_FALSE(
        wnd.CreateEx(0, "MfcTestNoSuchClass", "", WS_OVERLAPPED, 0, 0, 30, 30, NULL, NULL));
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(1, postNcDestroys);
    EXPECT_TRUE(wnd.m_seen.empty());
    EXPECT_EQ(nullptr, mfc::GetThreadState().hHookCbt);
    EXPECT_EQ(nullptr, mfc::GetThreadState().pWndInit);

    // The same object creates its window with a class that exists, and the window created
    // next on the thread without MFC is not taken for it.
    EXPECT_TRUE(wnd.CreateEx(0, RecordingClass(), "", WS_OVERLAPPED, 0, 0, 30, 30, NULL, NULL));
    HWND hRaw = CreateRawWindow();
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hRaw));
    ::DestroyWindow(hRaw);
    wnd.DestroyWindow();
}

// A child created while its parent handles WM_CREATE is attached to its own object, and
// both creations share one hook.
class CParentWnd : public CWnd {
public:
    CTraceWnd m_child;
    BOOL m_childCreated = FALSE;

protected:
    DECLARE_MESSAGE_MAP()

public:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
        if (CWnd::OnCreate(lpcs) == -1)
            return -1;
        m_childCreated =
            m_child.Create(RecordingClass(), "child", WS_VISIBLE, CRect(1, 2, 41, 32), this, 77);
        return 0;
    }
};

BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST_F(WndTest, NestedCreationAttachesEachWindowToItsObject) {
    CParentWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, RecordingClass(), "parent", WS_OVERLAPPED, 0, 0, 200, 150, NULL, NULL));
    ASSERT_TRUE(parent.m_childCreated);
    HWND hChild = parent.m_child.m_hWnd;
    ASSERT_NE(nullptr, hChild);
    EXPECT_NE(parent.m_hWnd, hChild);
    EXPECT_EQ(&parent.m_child, CWnd::FromHandlePermanent(hChild));
    EXPECT_EQ(&parent, CWnd::FromHandlePermanent(parent.m_hWnd));
    EXPECT_EQ(&parent, parent.m_child.GetParent());
    EXPECT_EQ(nullptr, mfc::GetThreadState().hHookCbt);

    // Create makes a child: WS_CHILD added, the ID as the menu, the rectangle in place.
    EXPECT_TRUE((parent.m_child.GetStyle() & WS_CHILD) != 0);
    EXPECT_EQ(77, ::GetWindowLongPtrA(hChild, GWLP_ID));
    CRect rc;
    parent.m_child.GetClientRect(&rc);
    EXPECT_EQ(CRect(0, 0, 40, 30), rc);

    // Destroying the parent destroys the child and detaches both objects.
    EXPECT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(nullptr, parent.m_child.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hChild));
    EXPECT_FALSE(::IsWindow(hChild));
}

TEST_F(WndTest, MapsAreEmptiedOnEveryWayAWindowGoes) {
    static const struct {
        const char* what;
        int way; // 0 DestroyWindow, 1 ::DestroyWindow, 2 object destructor, 3 parent destroyed
        int postNcDestroys;
    } cases[] = {
        {"CWnd::DestroyWindow", 0, 1},
        {"::DestroyWindow on the handle", 1, 1},
        // In the destructor the object is a CWnd again: its own PostNcDestroy runs.
        {"destructor of the object", 2, 0},
        {"parent window destroyed", 3, 1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        int postNcDestroys = 0;
        HWND hParent = cases[i].way == 3 ? CreateRawWindow() : NULL;
        auto* pWnd = new CTraceWnd;
        pWnd->m_pPostNcDestroyCount = &postNcDestroys;
        pWnd->m_deleteSelf = cases[i].way != 2;
        ASSERT_TRUE(pWnd->CreateEx(0, RecordingClass(), "", hParent ? WS_CHILD : WS_OVERLAPPED, 0,
                                   0, 20, 20, hParent, NULL));
        HWND hWnd = pWnd->m_hWnd;
        EXPECT_EQ(m_mapStart + 1, mfc::PermanentMapSize());
        switch (cases[i].way) {
        case 0:
            EXPECT_TRUE(pWnd->DestroyWindow());
            break;
        case 1:
            EXPECT_TRUE(::DestroyWindow(hWnd));
            break;
        case 2:
            delete pWnd;
            break;
        case 3:
            EXPECT_TRUE(::DestroyWindow(hParent));
            break;
        }
        EXPECT_FALSE(::IsWindow(hWnd));
        EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
        EXPECT_EQ(m_mapStart, mfc::PermanentMapSize());
        EXPECT_EQ(cases[i].postNcDestroys, postNcDestroys);
    }
}

TEST_F(WndTest, FromHandleGivesTemporaryObjectsUntilIdle) {
    HWND hRaw = CreateRawWindow();
    ASSERT_NE(nullptr, hRaw);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hRaw));
    CWnd* pTemp = CWnd::FromHandle(hRaw);
    ASSERT_NE(nullptr, pTemp);
    EXPECT_EQ(hRaw, pTemp->m_hWnd);
    EXPECT_EQ(pTemp, CWnd::FromHandle(hRaw));
    EXPECT_EQ(1u, mfc::TempMapSize());
    EXPECT_EQ(m_mapStart, mfc::PermanentMapSize());
    EXPECT_EQ(nullptr, CWnd::FromHandle(NULL));

    // Deleting temporary objects leaves their windows alone.
    AfxDeleteTempMap();
    EXPECT_EQ(0u, mfc::TempMapSize());
    EXPECT_TRUE(::IsWindow(hRaw));

    // A window destroyed through its temporary object is detached from it; the object
    // stays until idle time and never names the dead window.
    pTemp = CWnd::FromHandle(hRaw);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hRaw));
    EXPECT_TRUE(pTemp->DestroyWindow());
    EXPECT_EQ(nullptr, pTemp->m_hWnd);
    EXPECT_FALSE(::IsWindow(hRaw));
    EXPECT_EQ(1u, mfc::TempMapSize());
    EXPECT_EQ(m_mapStart, mfc::PermanentMapSize());
}

TEST_F(WndTest, SubclassWindowTakesOverAndUnsubclassGivesBack) {
    HWND hRaw = CreateRawWindow();
    ASSERT_NE(nullptr, hRaw);
    const LONG_PTR classProc = ::GetWindowLongPtrA(hRaw, GWLP_WNDPROC);
    ASSERT_EQ(reinterpret_cast<LONG_PTR>(&RecordingProc), classProc);

    CTraceWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hRaw));
    EXPECT_EQ(hRaw, wnd.m_hWnd);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&AfxWndProc), ::GetWindowLongPtrA(hRaw, GWLP_WNDPROC));
    ClearClassCalls();
    EXPECT_EQ(kUnmappedAnswer, ::SendMessageA(hRaw, kUnmappedMessage, 0, 0));
    EXPECT_EQ(kUnmappedMessage, wnd.m_seen.back());
    EXPECT_EQ(1, ClassCallCount(hRaw, kUnmappedMessage));

    // A second object cannot take a window that already has one.
    CWnd other;
    EXPECT_FALSE(other.SubclassWindow(hRaw));
    EXPECT_FALSE(other.Attach(hRaw));
    EXPECT_EQ(nullptr, other.m_hWnd);

    EXPECT_EQ(hRaw, wnd.UnsubclassWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(classProc, ::GetWindowLongPtrA(hRaw, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hRaw));
    const size_t seen = wnd.m_seen.size();
    ::SendMessageA(hRaw, kUnmappedMessage, 0, 0);
    EXPECT_EQ(seen, wnd.m_seen.size());
    ::DestroyWindow(hRaw);
}

TEST_F(WndTest, AttachWithoutSubclassingAndDetach) {
    HWND hRaw = CreateRawWindow();
    ASSERT_NE(nullptr, hRaw);
    CWnd wnd;
    EXPECT_FALSE(wnd.Attach(NULL));
    ASSERT_TRUE(wnd.Attach(hRaw));
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(hRaw));
    // Attaching does not change the window's procedure.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&RecordingProc), ::GetWindowLongPtrA(hRaw, GWLP_WNDPROC));
    EXPECT_EQ(hRaw, wnd.Detach());
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hRaw));
    EXPECT_TRUE(::IsWindow(hRaw));

    // An attached, not subclassed window destroyed through its object leaves the map too.
    ASSERT_TRUE(wnd.Attach(hRaw));
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_FALSE(::IsWindow(hRaw));
}

TEST_F(WndTest, AnObjectWithoutWindowHasNoHandle) {
    CWnd empty;
    EXPECT_EQ(nullptr, empty.GetSafeHwnd());
    EXPECT_FALSE(empty.DestroyWindow());
}

TEST_F(WndTest, RegisteredWindowClassesAreReused) {
    LPCTSTR a = AfxRegisterWndClass(CS_DBLCLKS);
    LPCTSTR b = AfxRegisterWndClass(CS_DBLCLKS);
    LPCTSTR c = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(a, b);
    EXPECT_STRNE(a, c);

    // Without a class name, creation uses a registered default class.
    CTraceWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, NULL, "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL));
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&AfxWndProc),
              ::GetWindowLongPtrA(wnd.m_hWnd, GWLP_WNDPROC));
    wnd.DestroyWindow();
}

} // namespace
