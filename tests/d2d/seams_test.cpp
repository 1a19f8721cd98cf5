// The seams of the layer: what the journal records for the calls the control makes, the
// faults that reach every creation and EndDraw, and the live-object counts on every path.
#include "d2d_test_support.h"

#include <algorithm>
#include <functional>

using namespace d2dtest;

namespace {

// Drives Direct2D calls and checks what the pt hooks report about them: a journal of calls, faults
// injected by operation name, counts of live objects and pixels captured from a window. The
// fixture supplies the factory, windows and targets, and the tests create the rest and release it
// themselves. Where a test reads the journal, it has to be started before the calls of interest,
// and CallsOf then picks out one operation. Baselines for the live counts are taken after the
// objects a test keeps and before the ones it measures.
class SeamsTest : public D2DTest {
public:
    using D2DTest::m_factory;
    using D2DTest::MakeWindow;

protected:
    // The journal's calls of one operation, in order.
    static std::vector<pt::Call> CallsOf(const std::string& op) {
        // The matches are copied in journal order, so index 0 is the earliest. An operation that
        // was not recorded gives an empty vector, so a caller that indexes the result relies on
        // the call having been made.
        std::vector<pt::Call> calls;
        for (const pt::Call& c : pt::Journal())
            if (c.op == op)
                calls.push_back(c);
        return calls;
    }
};

TEST_F(SeamsTest, JournalRecordsTheControlsCallsWithTheirArguments) {
    ID2D1HwndRenderTarget* t = MakeTarget(30, 20);
    // Started after MakeTarget, so the window target's own creation stays out of the sequence
    // compared below.
    pt::StartJournal();
    t->BeginDraw();
    // Six different numbers, so a swapped or dropped matrix element would show in the recorded
    // values.
    t->SetTransform(D2D1::Matrix3x2F(1, 2, 3, 4, 5, 6));
    t->Clear(D2D1::ColorF(0.25f, 0.5f, 0.75f, 1.0f));
    D2D1_ANTIALIAS_MODE mode = t->GetAntialiasMode();
    ID2D1BitmapRenderTarget* layer = nullptr;
    // 30 x 20 DIPs on 120 x 80 pixels is four pixels a DIP both ways. The four numbers differ, so
    // the journal's order, DIPs before pixels, is checked too.
    const D2D1_SIZE_F dips = D2D1::SizeF(30, 20);
    const D2D1_SIZE_U pixels = D2D1::SizeU(120, 80);
    ASSERT_EQ(t->CreateCompatibleRenderTarget(&dips, &pixels, nullptr,
                                              D2D1_COMPATIBLE_RENDER_TARGET_OPTIONS_NONE, &layer),
              S_OK);
    ID2D1SolidColorBrush* brush = nullptr;
    ASSERT_EQ(layer->CreateSolidColorBrush(D2D1::ColorF(0xD2D237, 0.5f), &brush), S_OK);
    layer->BeginDraw();
    // The layer takes over the mode read from the window target. That is per-primitive, whose enum
    // value is 0, hence the {0} expected of SetAntialiasMode.
    layer->SetAntialiasMode(mode);
    layer->DrawLine(D2D1::Point2F(1, 2), D2D1::Point2F(3, 4), brush, 0.5f);
    layer->FillRectangle(D2D1::RectF(1, 2, 3, 4), brush);
    layer->DrawRectangle(D2D1::RectF(1, 2, 3, 4), brush, 2.0f);
    layer->EndDraw();
    ID2D1Bitmap* bitmap = nullptr;
    // The bitmap carries a reference of its own, which lets the layer be released before the
    // bitmap is drawn onto the window target.
    layer->GetBitmap(&bitmap);
    SafeRelease(&brush);
    SafeRelease(&layer);
    t->DrawBitmap(bitmap, D2D1::RectF(0, 0, 30, 20), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                  nullptr);
    t->EndDraw();
    SafeRelease(&bitmap);
    pt::StopJournal();

    std::vector<std::string> ops;
    // Create and Release entries follow object lifetimes, so they are dropped; what remains is
    // compared as one exact sequence.
    for (const std::string& op : pt::JournalOps())
        if (op != "Create" && op != "Release")
            ops.push_back(op);
    const std::vector<std::string> expected = {"BeginDraw",
                                               "SetTransform",
                                               "Clear",
                                               "GetAntialiasMode",
                                               "CreateCompatibleRenderTarget",
                                               "CreateSolidColorBrush",
                                               "BeginDraw",
                                               "SetAntialiasMode",
                                               "DrawLine",
                                               "FillRectangle",
                                               "DrawRectangle",
                                               "EndDraw",
                                               "GetBitmap",
                                               "DrawBitmap",
                                               "EndDraw"};
    EXPECT_EQ(ops, expected);

    struct Expect {
        const char* op;
        // Counted from 0. EndDraw uses 1 because the layer ends its drawing first, and the window
        // target's EndDraw is the second entry.
        int index; // which call of that op
        std::vector<double> values;
        const char* text;
    };
    // Values are compared exactly, so colours are computed in float and then widened, as the
    // recorded ones are. For 0xD2D237 the bytes are 210, 210 and 55, each over 255.0f, followed by
    // the alpha 0.5. DrawBitmap lists its rectangle, then opacity 1, then 1 for linear
    // interpolation.
    const Expect expects[] = {
        {"SetTransform", 0, {1, 2, 3, 4, 5, 6}, ""},
        {"Clear", 0, {0.25, 0.5, 0.75, 1.0}, ""},
        {"CreateCompatibleRenderTarget", 0, {30, 20, 120, 80}, "desiredFormat=null options=0"},
        {"CreateSolidColorBrush",
         0,
         {210 / 255.0f, 210 / 255.0f, 55 / 255.0f, 0.5f},
         "brushProperties=null"},
        {"SetAntialiasMode", 0, {0}, ""},
        {"DrawLine", 0, {1, 2, 3, 4, 0.5}, "strokeStyle=null"},
        {"FillRectangle", 0, {1, 2, 3, 4}, ""},
        {"DrawRectangle", 0, {1, 2, 3, 4, 2}, "strokeStyle=null"},
        {"DrawBitmap", 0, {0, 0, 30, 20, 1, 1}, "src=null"},
        {"EndDraw", 1, {}, "tag1=null tag2=null"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.op);
        std::vector<pt::Call> calls = CallsOf(e.op);
        // Fatal on purpose: with too few calls the two lines below would index past the end of the
        // vector.
        ASSERT_GT(calls.size(), size_t(e.index));
        EXPECT_EQ(calls[e.index].values, e.values);
        EXPECT_EQ(calls[e.index].text, e.text);
    }
    EXPECT_EQ(CallsOf("GetAntialiasMode")[0].result, long(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE));
    // Both targets are live callers in this journal, so the object pointer shows that the bitmap
    // was drawn on the window target and not on the layer.
    EXPECT_EQ(CallsOf("DrawBitmap")[0].object, static_cast<const void*>(t));
    EXPECT_EQ(CallsOf("EndDraw")[1].result, S_OK);
}

TEST_F(SeamsTest, JournalRecordsTheCornerMarkGeometry) {
    // Started before the path and the target are made, because the checks at the end read both of
    // those creations from the journal.
    pt::StartJournal();
    ID2D1PathGeometry* path = nullptr;
    ID2D1GeometrySink* sink = nullptr;
    ASSERT_EQ(m_factory->CreatePathGeometry(&path), S_OK);
    ASSERT_EQ(path->Open(&sink), S_OK);
    sink->BeginFigure(D2D1::Point2F(1500, 1300), D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLine(D2D1::Point2F(1463.9f, 1300));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    // A path geometry can be filled only once its sink has been closed, so this has to come before
    // FillGeometry.
    sink->Close();
    SafeRelease(&sink);
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8);
    ID2D1SolidColorBrush* brush = Brush(t, D2D1::ColorF(0.75f, 0, 0));
    t->BeginDraw();
    t->FillGeometry(path, brush);
    t->EndDraw();
    SafeRelease(&brush);
    SafeRelease(&path);
    pt::StopJournal();
    EXPECT_EQ(CallsOf("CreatePathGeometry")[0].object, static_cast<const void*>(m_factory));
    // Enums are journaled as numbers: the trailing 0 is D2D1_FIGURE_BEGIN_FILLED, and the 1
    // expected of EndFigure is D2D1_FIGURE_END_CLOSED.
    EXPECT_EQ(CallsOf("BeginFigure")[0].values, (std::vector<double>{1500, 1300, 0}));
    // 1463.9 has no exact float form. The f suffix makes the expected number the same rounded
    // float widened to double; a plain 1463.9 would not compare equal.
    EXPECT_EQ(CallsOf("AddLine")[0].values, (std::vector<double>{1463.9f, 1300}));
    EXPECT_EQ(CallsOf("EndFigure")[0].values, (std::vector<double>{1}));
    EXPECT_EQ(CallsOf("Close")[0].result, S_OK);
    EXPECT_EQ(CallsOf("FillGeometry")[0].text, "opacityBrush=null");
    EXPECT_EQ(CallsOf("CreateHwndRenderTarget")[0].values, (std::vector<double>{8, 8, 0}));
}

TEST_F(SeamsTest, FaultsReachEveryCreationAndLeaveNothingAlive) {
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8);
    ID2D1BitmapRenderTarget* layer = nullptr;
    ASSERT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(8, 8), D2D1::SizeU(32, 32), &layer),
              S_OK);
    // Taken with the window target and the layer alive, so both are part of the baseline and the
    // loop sees just what a case adds.
    const long liveBefore = pt::LiveObjectCount();
    struct Case {
        const char* op;
        // Makes one object, stores it through the void** and returns the HRESULT, so one loop can
        // run creations of different interface types.
        std::function<HRESULT(SeamsTest&, void**)> create;
    };
    const Case cases[] = {
        {"D2D1CreateFactory",
         [](SeamsTest&, void** out) {
             return D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, IID_ID2D1Factory, nullptr,
                                      out);
         }},
        {"CreateHwndRenderTarget",
         [](SeamsTest& s, void** out) {
             // m_factory and MakeWindow are reached through a SeamsTest&, which the fixture's
             // public using-declarations permit; protected members could not be named that way
             // from the derived test class.
             HWND hwnd = s.MakeWindow(4, 4);
             return s.m_factory->CreateHwndRenderTarget(
                 D2D1::RenderTargetProperties(),
                 D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(4, 4)),
                 reinterpret_cast<ID2D1HwndRenderTarget**>(out));
         }},
        {"CreateCompatibleRenderTarget",
         [t](SeamsTest&, void** out) {
             return t->CreateCompatibleRenderTarget(
                 D2D1::SizeF(8, 8), D2D1::SizeU(32, 32),
                 reinterpret_cast<ID2D1BitmapRenderTarget**>(out));
         }},
        {"CreateSolidColorBrush",
         [t](SeamsTest&, void** out) {
             return t->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0),
                                             reinterpret_cast<ID2D1SolidColorBrush**>(out));
         }},
        {"CreateBitmap",
         [t](SeamsTest&, void** out) {
             return t->CreateBitmap(D2D1::SizeU(2, 2), D2D1::BitmapProperties(),
                                    reinterpret_cast<ID2D1Bitmap**>(out));
         }},
        {"CreatePathGeometry",
         [](SeamsTest& s, void** out) {
             return s.m_factory->CreatePathGeometry(reinterpret_cast<ID2D1PathGeometry**>(out));
         }},
        {"Open",
         [](SeamsTest& s, void** out) {
             ID2D1PathGeometry* path = nullptr;
             // The fault names Open, so this creation succeeds and it is the second step that
             // fails.
             HRESULT hr = s.m_factory->CreatePathGeometry(&path);
             if (SUCCEEDED(hr))
                 hr = path->Open(reinterpret_cast<ID2D1GeometrySink**>(out));
             // Released on both paths. After a failed Open this frees the geometry, and without it
             // the live count would be one too high; after a successful one the sink keeps the
             // geometry until it is released itself.
             SafeRelease(&path);
             return hr;
         }},
        {"GetBitmap",
         [layer](SeamsTest&, void** out) {
             return layer->GetBitmap(reinterpret_cast<ID2D1Bitmap**>(out));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        pt::FailCall(c.op, 1, E_OUTOFMEMORY);
        // Starts as a non-null dummy, so the null check below passes only if the failed call wrote
        // null; starting from null would prove nothing.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.create(*this, &object), E_OUTOFMEMORY);
        EXPECT_EQ(object, nullptr) << "a failed creation leaves null";
        EXPECT_EQ(pt::LiveObjectCount(), liveBefore) << "a failed creation leaves nothing alive";
        // The fault was for one call: the next succeeds and its object is released.
        object = nullptr;
        // Runs before ClearFaults, so success here shows that the fault wore off by itself and was
        // not merely cleared.
        EXPECT_EQ(c.create(*this, &object), S_OK);
        ASSERT_NE(object, nullptr);
        static_cast<IUnknown*>(object)->Release();
        EXPECT_EQ(pt::LiveObjectCount(), liveBefore);
        pt::ClearFaults();
    }
    SafeRelease(&layer);
}

TEST_F(SeamsTest, InjectedEndDrawFailureKeepsTheLastFrame) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(4, 4, &hwnd);
    t->BeginDraw();
    t->Clear(D2D1::ColorF(0, 0, 1));
    ASSERT_EQ(t->EndDraw(), S_OK);
    // The EndDraw above came before this line and does not use up the fault; the next one does.
    pt::FailCall("EndDraw", 1, D2DERR_RECREATE_TARGET);
    t->BeginDraw();
    t->Clear(D2D1::ColorF(1, 0, 0));
    EXPECT_EQ(t->EndDraw(), D2DERR_RECREATE_TARGET);
    // The mask drops the top byte and leaves red, green, blue. The window still shows the first
    // frame's blue, 0x0000FF, although red was drawn since.
    EXPECT_EQ(pt::CaptureWindow(hwnd).at(1, 1) & 0xFFFFFF, 0x0000FFu)
        << "a lost frame is not presented";
    // The same target is used again without being recreated: with the fault spent, the same red
    // frame now reaches the window.
    t->BeginDraw();
    t->Clear(D2D1::ColorF(1, 0, 0));
    EXPECT_EQ(t->EndDraw(), S_OK);
    EXPECT_EQ(pt::CaptureWindow(hwnd).at(1, 1) & 0xFFFFFF, 0xFF0000u);
}

// The aliased start: window and compatible targets made while it is on start aliased and
// draw that way (an edge halfway across a pixel covers it whole or not at all); targets made
// before or after it start per-primitive and draw that edge at half coverage.
TEST_F(SeamsTest, TargetsMadeWhileTheAliasedStartIsOnStartAliased) {
    // cairo's coverage of half a pixel rounds to 127 or 128 of 255.
    const int kHalfCoverageTolerance = 1;
    // The last row repeats the first, to show that switching the aliased start off again restores
    // the usual mode for new targets.
    static const struct {
        bool aliased;
        D2D1_ANTIALIAS_MODE mode;
    } cases[] = {{false, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE},
                 {true, D2D1_ANTIALIAS_MODE_ALIASED},
                 {false, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aliased ? "aliased start" : "per-primitive start");
        pt::StartTargetsAliased(c.aliased);
        HWND hwnd;
        ID2D1HwndRenderTarget* t = MakeTarget(8, 4, &hwnd);
        ID2D1BitmapRenderTarget* layer = nullptr;
        // The result is kept and asserted only after the switch is turned off, since a failing
        // ASSERT returns at once and would leave later tests with aliased targets.
        const HRESULT made = t->CreateCompatibleRenderTarget(&layer);
        pt::StartTargetsAliased(false);
        ASSERT_EQ(made, S_OK);
        EXPECT_EQ(t->GetAntialiasMode(), c.mode);
        EXPECT_EQ(layer->GetAntialiasMode(), c.mode);
        layer->Release();
        ID2D1SolidColorBrush* black = Brush(t, D2D1::ColorF(0, 0, 0));
        t->BeginDraw();
        t->Clear(D2D1::ColorF(1, 1, 1));
        // The right edge at 4.5 covers columns 0 to 3 whole and half of column 4, which is the
        // pixel read below.
        t->FillRectangle(D2D1::RectF(0, 0, 4.5f, 4), black);
        ASSERT_EQ(t->EndDraw(), S_OK);
        black->Release();
        const pt::Image frame = pt::CaptureWindow(hwnd);
        const int edge = Red(frame.at(4, 1));
        // Either extreme is accepted when aliased, so the test does not settle which way an exact
        // half rounds, only that there is no grey between.
        if (c.aliased)
            EXPECT_TRUE(edge == 0 || edge == 255) << "edge pixel " << edge;
        else
            EXPECT_NEAR(edge, GreyOfCoverage(0.5), kHalfCoverageTolerance)
                << "edge pixel at half coverage";
    }
}

TEST_F(SeamsTest, EveryObjectCountsItselfAndReleasesInAnyOrder) {
    ID2D1HwndRenderTarget* t = MakeTarget(8, 8);
    ID2D1BitmapRenderTarget* layer = nullptr;
    ASSERT_EQ(t->CreateCompatibleRenderTarget(D2D1::SizeF(8, 8), D2D1::SizeU(32, 32), &layer),
              S_OK);
    ID2D1SolidColorBrush* brush = Brush(layer, D2D1::ColorF(0, 0, 0));
    ID2D1Bitmap* bitmap = nullptr;
    ASSERT_EQ(layer->GetBitmap(&bitmap), S_OK);
    ID2D1PathGeometry* path = nullptr;
    ID2D1GeometrySink* sink = nullptr;
    ASSERT_EQ(m_factory->CreatePathGeometry(&path), S_OK);
    ASSERT_EQ(path->Open(&sink), S_OK);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1Factory"), 1);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1HwndRenderTarget"), 1);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1BitmapRenderTarget"), 1);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1Bitmap"), 1);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1SolidColorBrush"), 1);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1PathGeometry"), 1);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1GeometrySink"), 1);
    // The factory first, the geometry before its open sink: every resource keeps what it
    // needs, and the last release of each returns 0.
    EXPECT_GT(m_factory->Release(), 0u) << "resources hold the factory";
    // The reference is given up here, so the fixture's pointer is cleared to keep it from being
    // released a second time.
    m_factory = nullptr;
    EXPECT_EQ(path->Release(), 1u) << "the sink holds its geometry";
    // The sink held the last reference to the geometry, so both go with this call.
    EXPECT_EQ(sink->Release(), 0u);
    // The brush and the bitmap that came from this layer are still held, yet its count reaches 0:
    // neither keeps the layer itself alive.
    EXPECT_EQ(layer->Release(), 0u);
    EXPECT_EQ(brush->Release(), 0u);
    // Iterates by reference so that SafeRelease nulls the fixture's own entries; a copy would
    // leave dangling pointers in m_targets.
    for (ID2D1HwndRenderTarget*& target : m_targets)
        SafeRelease(&target);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1Factory"), 1) << "the bitmap still holds it";
    EXPECT_EQ(bitmap->Release(), 0u);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1Factory"), 0);
    EXPECT_EQ(pt::LiveObjectCount(), m_liveAtStart);
}

// A brush's memory is kept for the next brush made on the thread: each is still an object
// of its own, born and counted with its own colour, released and journaled as any other,
// and the factory lives as long as any of them.
TEST_F(SeamsTest, BrushesMadeOneAfterAnotherAreEachTheirOwn) {
    HWND hwnd;
    ID2D1HwndRenderTarget* t = MakeTarget(4, 4, &hwnd);
    const long brushesAtStart = pt::LiveObjectCount("ID2D1SolidColorBrush");
    pt::StartJournal();
    static const struct {
        D2D1_COLOR_F color;
        uint32_t rgb; // what a fill of the whole window shows
    } cases[] = {{{1, 0, 0, 1}, 0xFF0000}, {{0, 0, 1, 1}, 0x0000FF}, {{0, 1, 0, 1}, 0x00FF00}};
    // Holds the first pass's brush through the later passes, so new brushes are made while an
    // older one is still in use.
    ID2D1SolidColorBrush* kept = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        // One brush made and released, then the one drawn with, as the control makes two
        // for every record.
        ID2D1SolidColorBrush* before = Brush(t, D2D1::ColorF(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(before->Release(), 0u);
        ID2D1SolidColorBrush* brush = Brush(t, c.color);
        // The grey brush is already gone, so the first pass expects one above the start, and later
        // passes two, counting the kept brush.
        EXPECT_EQ(pt::LiveObjectCount("ID2D1SolidColorBrush"), brushesAtStart + 1 + (kept ? 1 : 0));
        // Blue is 0 or 1 in the three cases but 0.5 in the grey brush just released, so a colour
        // left over in reused memory would show.
        EXPECT_EQ(brush->GetColor().b, c.color.b);
        t->BeginDraw();
        t->FillRectangle(D2D1::RectF(0, 0, 4, 4), brush);
        EXPECT_EQ(t->EndDraw(), S_OK);
        EXPECT_EQ(pt::CaptureWindow(hwnd).at(2, 2) & 0xFFFFFF, c.rgb);
        if (!kept)
            kept = brush; // outlives the others
        else
            EXPECT_EQ(brush->Release(), 0u);
    }
    // The later brushes both have red 0, so a value of 1 means neither overwrote this one.
    EXPECT_EQ(kept->GetColor().r, 1.0f) << "the first brush kept its own colour";
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(pt::LiveObjectCount("ID2D1SolidColorBrush"), brushesAtStart);
    // Every brush was created and released once, in the journal's own words.
    int created = 0, released = 0;
    for (const pt::Call& c : pt::Journal()) {
        created += c.op == "CreateSolidColorBrush";
        // Counts a Release entry whose text begins with the brush type and whose result is 0,
        // which is the release that ended the object.
        released +=
            c.op == "Release" && c.text.find("type=ID2D1SolidColorBrush") == 0 && c.result == 0;
    }
    // Three passes with two brushes each, one grey and one coloured.
    EXPECT_EQ(created, 6);
    EXPECT_EQ(released, 6);
}

TEST_F(SeamsTest, QueryInterfaceAnswersTheInterfaceChain) {
    ID2D1HwndRenderTarget* t = MakeTarget(4, 4);
    struct Case {
        const IID* iid;
        bool answers;
    };
    // The first four are the window target's own line of inheritance; the other two are a sibling
    // kind of target and the factory, which it must refuse.
    static const Case cases[] = {
        {&IID_IUnknown, true},
        {&IID_ID2D1Resource, true},
        {&IID_ID2D1RenderTarget, true},
        {&IID_ID2D1HwndRenderTarget, true},
        {&IID_ID2D1BitmapRenderTarget, false},
        {&IID_ID2D1Factory, false},
    };
    for (const Case& c : cases) {
        void* p = nullptr;
        EXPECT_EQ(t->QueryInterface(*c.iid, &p), c.answers ? S_OK : E_NOINTERFACE);
        // A successful query adds a reference, which has to be given back or the target would
        // outlive the test.
        if (p)
            static_cast<IUnknown*>(p)->Release();
    }
    ID2D1RenderTarget* base = nullptr;
    ASSERT_EQ(t->QueryInterface(__uuidof(ID2D1RenderTarget), reinterpret_cast<void**>(&base)),
              S_OK);
    // The pointer handed back must be the very one an ordinary upcast gives, not some separate
    // object.
    EXPECT_EQ(base, static_cast<ID2D1RenderTarget*>(t));
    SafeRelease(&base);
}

} // namespace
