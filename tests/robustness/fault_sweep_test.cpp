// Fault sweep: every fallible platform call of a control's whole life made to fail, one
// call at a time.
//
// A clean run of the scenario (construction, window creation, first paint, a zoom change
// with its paint, destruction) counts the calls of each fallible operation in each phase;
// an operation is fallible when the platform offers a fault for it (it shows in the call
// counts). Then, for every operation and every n up to its count, the scenario runs again
// with the n-th call of that operation failing, and the test checks that
// - nothing crashes and nothing leaks: the platform's live objects and the COM apartment
//   count are back at their start once the control is destroyed;
// - the failure shows only as the control's design says: a missing layer, plate, ruler,
//   corner mark, cell, label or frame, or nothing painted, compared on captured frames;
// - the map comes back whole: a failure in the first paint is gone after the zoom change
//   rebuilds the layers, one in the zoom change's paint after ReleaseAllLayers and a paint
//   without the fault; a failure at construction or window creation stays for the
//   control's life, as designed (its factories and render target are made only then).
//
// The expected frame of each failure is rendered by a control whose input leaves out the
// same part legitimately: plate opacities of 0 draw no plate, ruler pitches of 0 give no
// ruler positions, mark corner 4 draws no mark, cell opacities of 0 draw no cell. A missing
// label or frame has no such input; there the frame must equal the clean one outside the
// label's box or the one-pixel border.
#include "robustness_support.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace gdm_robust {
namespace {

// A small client keeps the sweep's hundreds of runs quick while every part of the map
// stays visible: the plate is 208 x 180 pixels at the first zoom, the mark 10 x 10.
constexpr int kWidth = 300;
constexpr int kHeight = 200;
// The zoom change of the scenario. At 0.6 the plate leaves room for the X ruler's labels
// inside the client area, so that their failures are seen too.
constexpr float kSecondZoom = 0.6f;

// Frames that come from the same drawing calls are identical; frames whose drawing differs
// only by draws with a fully transparent brush (the expected frames of a missing part) are
// too, since such a draw leaves every pixel as it was. One level covers rounding in the
// premultiplied blending should the rasterizer not skip those draws.
constexpr int kSameFrameTolerance = 1;

// Label boxes are widened by this much on every side (client pixels) before a missing
// label's change must fall inside them: antialiased glyph edges reach a pixel past the box.
constexpr float kLabelMargin = 2.0f;
// Height of a label's text line in glass units: Carlito's line height at 25 units is
// 30.5; the box the control gives it is shorter and the text overflows it downwards.
constexpr float kLabelLineHeight = 31.0f;

enum Phase { kConstruct, kCreate, kFirstPaint, kViewChange, kDestroy, kPhaseCount };
const char* const kPhaseNames[kPhaseCount] = {"construction", "window creation", "first paint",
                                              "zoom change and paint", "destruction"};

// What a control leaves out legitimately, to render the expected frame of a failure.
struct Variant {
    bool noPlate = false;
    bool noRulers = false;
    bool noMark = false;
    bool noCell = false;
};

struct RunPlan {
    int origin = 0;
    Variant variant;
    const char* op = nullptr; // the operation made to fail, if any
    int nth = 0;
    long hr = E_FAIL;
    bool countPhases = false;
    bool recover = false;
};

struct RunOutcome {
    bool created = false;
    pt::Image pre;       // before the first paint
    pt::Image first;     // after the first paint
    pt::Image second;    // after the zoom change and its paint
    pt::Image recovered; // after the fault was cleared, ReleaseAllLayers and a paint
    D2D1_MATRIX_3X2_F view[2] = {};
    D2D1_SIZE_F scale[2] = {};
    long liveLeft = 0;
    int comLeft = 0;
    std::map<std::string, std::array<long, kPhaseCount>> counts;
    std::vector<std::string> journalOps;
};

pt::Image Capture(HWND hwnd) {
    return hwnd ? pt::CaptureWindow(hwnd) : pt::Image();
}

void ApplyVariant(CTestMap& map, int origin, const Variant& variant) {
    CDrawData_Glass glass;
    glass.m_nOriginCorner = origin;
    if (variant.noPlate) {
        glass.m_fLineOpacity = 0.0f;
        glass.m_fFillOpacity = 0.0f;
    }
    if (variant.noRulers) {
        glass.m_fRulerPitchX = 0.0f;
        glass.m_fRulerPitchY = 0.0f;
    }
    if (variant.noMark)
        glass.m_nMarkCorner = 4;
    map.SetDrawData_Glass(glass);
    if (variant.noCell) {
        for (CDrawData& cell : map.m_vecCell) {
            cell.m_fLineOpacity = 0.0f;
            cell.m_fFillOpacity = 0.0f;
        }
    }
}

RunOutcome Play(const RunPlan& plan, const std::vector<std::string>& countedOps = {}) {
    RunOutcome out;
    HostWindow host(kWidth, kHeight);
    const long liveAtStart = pt::LiveObjectCount();
    const int comAtStart = pt::ComInitCount();

    if (plan.countPhases) {
        pt::StartJournal();
        pt::ResetCallCounts();
    }
    auto endPhase = [&](Phase phase) {
        if (!plan.countPhases)
            return;
        for (const std::string& op : countedOps)
            out.counts[op][phase] = pt::CallCount(op.c_str());
        pt::ResetCallCounts();
    };
    if (plan.op)
        pt::FailCall(plan.op, plan.nth, plan.hr);

    std::unique_ptr<CTestMap> map(new CTestMap(host.wnd()));
    ApplyVariant(*map, plan.origin, plan.variant);
    endPhase(kConstruct);

    out.created = CreateControl(*map, *host.wnd(), kWidth, kHeight);
    HWND hwnd = map->GetSafeHwnd();
    out.pre = Capture(hwnd);
    endPhase(kCreate);

    PaintPending(hwnd);
    out.first = Capture(hwnd);
    out.view[0] = map->m_matTransform;
    out.scale[0] = map->m_szScale;
    endPhase(kFirstPaint);

    map->SetMapZoomLevel(kSecondZoom);
    PaintPending(hwnd);
    out.second = Capture(hwnd);
    out.view[1] = map->m_matTransform;
    out.scale[1] = map->m_szScale;
    endPhase(kViewChange);

    if (plan.recover) {
        pt::ClearFaults();
        map->ReleaseAllLayers();
        PaintPending(hwnd);
        out.recovered = Capture(hwnd);
    }

    if (map->GetSafeHwnd())
        map->DestroyWindow();
    map.reset();
    endPhase(kDestroy);
    pt::ClearFaults();

    if (plan.countPhases) {
        out.journalOps = pt::JournalOps();
        pt::StopJournal();
        pt::ClearJournal();
    }
    out.liveLeft = pt::LiveObjectCount() - liveAtStart;
    out.comLeft = pt::ComInitCount() - comAtStart;
    return out;
}

// What a failure may show in the paint it happens in.
enum class Effect {
    Full,           // the whole map: the failure had nothing to spoil
    NothingPainted, // the paint presented nothing new: the frame is the one before it
    NoGlassLayer,   // plate, rulers and mark missing
    NoCellLayer,
    NoPlate,
    NoRulers,
    NoMark,
    NoCell,
    NoFrame,
    NoLabel, // one label missing (which one: the index of the failed call)
};

const char* EffectName(Effect effect) {
    switch (effect) {
    case Effect::Full:
        return "the whole map";
    case Effect::NothingPainted:
        return "nothing painted";
    case Effect::NoGlassLayer:
        return "no glass layer";
    case Effect::NoCellLayer:
        return "no cell layer";
    case Effect::NoPlate:
        return "no plate";
    case Effect::NoRulers:
        return "no rulers";
    case Effect::NoMark:
        return "no corner mark";
    case Effect::NoCell:
        return "no cell";
    case Effect::NoFrame:
        return "no frame";
    case Effect::NoLabel:
        return "one label missing";
    }
    return "?";
}

// The calls one full paint makes, in the order the control makes them (its layer
// builders: plate, rulers, mark; then the cell; then the frame).
constexpr int kBrushesPerPaint = 8;
constexpr int kLabelsPerPaint = 11; // 6 positions along X (0 to 1500), 5 along Y (0 to 1200)
constexpr int kXLabels = 6;
constexpr float kPitch = 300.0f;

// What the failure of the k-th call (from 1) of `op` within one paint may show.
std::vector<Effect> PaintEffects(const std::string& op, long k) {
    if (op == "CreateSolidColorBrush") {
        static const Effect kByBrush[kBrushesPerPaint] = {
            Effect::NoPlate,  Effect::NoPlate,  // plate outline, plate fill
            Effect::NoRulers, Effect::NoRulers, // black and grid brushes of the rulers
            Effect::NoMark,                     // the mark
            Effect::NoCell,   Effect::NoCell,   // cell outline, cell fill
            Effect::NoFrame};                   // the frame
        if (k >= 1 && k <= kBrushesPerPaint)
            return {kByBrush[k - 1]};
        return {};
    }
    if (op == "CreateCompatibleRenderTarget")
        return {k == 1 ? Effect::NoGlassLayer : Effect::NoCellLayer};
    // Not examined by the builders: the layer is still taken, with whatever it holds.
    if (op == "GetBitmap")
        return {k == 1 ? Effect::NoGlassLayer : Effect::NoCellLayer, Effect::Full};
    if (op == "EndDraw") {
        if (k == 1)
            return {Effect::Full, Effect::NoGlassLayer};
        if (k == 2)
            return {Effect::Full, Effect::NoCellLayer};
        return {Effect::NothingPainted, Effect::Full};
    }
    if (op == "CreateTextFormat")
        return {Effect::NoRulers};
    if (op == "CreateTextLayout" || op == "MultiByteToWideChar")
        return {Effect::NoLabel};
    if (op == "SetTextAlignment") // not examined: the label may lose its centring
        return {Effect::NoLabel, Effect::Full};
    if (op == "CreatePathGeometry" || op == "Open")
        return {Effect::NoMark};
    if (op == "Close") // not examined
        return {Effect::NoMark, Effect::Full};
    // The paint cycle: the control draws through its render target whatever BeginPaint
    // returned, so a failed BeginPaint or EndPaint changes nothing on screen.
    if (op == "BeginPaint" || op == "EndPaint")
        return {Effect::Full, Effect::NothingPainted};
    // The zoom change's invalidation, or the harness's UpdateWindow: no paint happens.
    if (op == "InvalidateRect" || op == "UpdateWindow" || op == "RedrawWindow")
        return {Effect::NothingPainted};
    return {};
}

// Ops that a control's construction or window creation calls, and what their failure may
// leave for the control's whole life.
enum class Lasting { Full, Blank, NoRulers, NoWindow };

const char* LastingName(Lasting lasting) {
    switch (lasting) {
    case Lasting::Full:
        return "the whole map";
    case Lasting::Blank:
        return "nothing ever painted";
    case Lasting::NoRulers:
        return "no rulers, ever";
    case Lasting::NoWindow:
        return "no window";
    }
    return "?";
}

std::vector<Lasting> LastingEffects(const std::string& op) {
    // Without the imaging or Direct2D factory, or without a render target, the control
    // never paints.
    if (op == "CoCreateInstance" || op == "D2D1CreateFactory" || op == "CreateHwndRenderTarget")
        return {Lasting::Blank};
    // A client size that could not be read at creation is read again at the WM_SIZE that
    // follows, which then reports a size the control does not have.
    if (op == "GetClientRect")
        return {Lasting::Full};
    if (op == "DWriteCreateFactory")
        return {Lasting::NoRulers};
    // Without an apartment the factories may still be made (they are in-process objects).
    if (op == "CoInitialize" || op == "CoInitializeEx")
        return {Lasting::Full, Lasting::Blank};
    // Window creation itself: the window may not come into being, or come without the
    // control attached to it, or the failure may be absorbed.
    return {Lasting::Full, Lasting::Blank, Lasting::NoWindow};
}

// Client rectangle of one label's box (widened by the text line and a margin), under the
// view of the paint.
RECT LabelBox(int label, const D2D1_MATRIX_3X2_F& view, const D2D1_SIZE_F& scale) {
    const float ax = std::fabs(scale.width);
    const float ay = std::fabs(scale.height);
    const float half = 14.0f / ax;
    const float boxW = half + half;
    const float tickX = 5.0f / ax;
    const float tickY = 5.0f / ay;
    float left, top, right, bottom;
    if (label < kXLabels) {
        const float x = label * kPitch;
        left = x - half;
        right = x + half;
        top = -tickY - tickY * 4.0f;
    } else {
        const float y = (label - kXLabels) * kPitch;
        left = -tickX - boxW;
        right = -tickX;
        top = y - tickY * 1.5f;
    }
    bottom = top + kLabelLineHeight;
    float xs[2] = {left, right};
    float ys[2] = {top, bottom};
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (float gx : xs) {
        for (float gy : ys) {
            const float cx = gx * view._11 + gy * view._21 + view._31;
            const float cy = gx * view._12 + gy * view._22 + view._32;
            minX = std::min(minX, cx);
            maxX = std::max(maxX, cx);
            minY = std::min(minY, cy);
            maxY = std::max(maxY, cy);
        }
    }
    RECT rc;
    rc.left = static_cast<LONG>(std::floor(minX - kLabelMargin));
    rc.top = static_cast<LONG>(std::floor(minY - kLabelMargin));
    rc.right = static_cast<LONG>(std::ceil(maxX + kLabelMargin));
    rc.bottom = static_cast<LONG>(std::ceil(maxY + kLabelMargin));
    return rc;
}

// The frames of one origin corner: the clean scenario and each legitimate omission.
struct References {
    RunOutcome clean;
    std::map<Effect, RunOutcome> variants;
};

class FaultSweep : public RobustnessTest {
protected:
    References MakeReferences(int origin) {
        References refs;
        RunPlan plan;
        plan.origin = origin;
        plan.recover = true;
        refs.clean = Play(plan);
        const std::pair<Effect, Variant> omissions[] = {
            {Effect::NoPlate, Variant{true, false, false, false}},
            {Effect::NoRulers, Variant{false, true, false, false}},
            {Effect::NoMark, Variant{false, false, true, false}},
            {Effect::NoCell, Variant{false, false, false, true}},
            {Effect::NoGlassLayer, Variant{true, true, true, false}},
            {Effect::NoCellLayer, Variant{false, false, false, true}},
        };
        for (const auto& omission : omissions) {
            plan.variant = omission.second;
            refs.variants[omission.first] = Play(plan);
        }
        return refs;
    }

    // Whether `frame`, painted in paint `paint` (0 or 1) with `before` the frame it
    // replaced, shows `effect` of the failed call number `k` within that paint.
    bool Shows(Effect effect, long k, const pt::Image& frame, const pt::Image& before, int paint,
               const References& refs) {
        const pt::Image& clean = paint == 0 ? refs.clean.first : refs.clean.second;
        switch (effect) {
        case Effect::Full:
            return CompareFrames(frame, clean, kSameFrameTolerance).count == 0;
        case Effect::NothingPainted:
            return CompareFrames(frame, before, kSameFrameTolerance).count == 0;
        case Effect::NoFrame: {
            // Equal inside the border, and the border itself changed.
            std::vector<RECT> border = {
                RECT{0, 0, kWidth, 1}, RECT{0, kHeight - 1, kWidth, kHeight},
                RECT{0, 0, 1, kHeight}, RECT{kWidth - 1, 0, kWidth, kHeight}};
            return CompareFramesOutside(frame, clean, kSameFrameTolerance, border).count == 0 &&
                   CompareFrames(frame, clean, kSameFrameTolerance).count > 0;
        }
        case Effect::NoLabel: {
            const int label = static_cast<int>((k - 1) % kLabelsPerPaint);
            RECT box = LabelBox(label, refs.clean.view[paint], refs.clean.scale[paint]);
            return CompareFramesOutside(frame, clean, kSameFrameTolerance, {box}).count == 0;
        }
        default: {
            const RunOutcome& variant = refs.variants.at(effect);
            const pt::Image& expected = paint == 0 ? variant.first : variant.second;
            return CompareFrames(frame, expected, kSameFrameTolerance).count == 0;
        }
        }
    }

    bool ShowsLasting(Lasting lasting, const RunOutcome& run, const References& refs) {
        switch (lasting) {
        case Lasting::NoWindow:
            return !run.created;
        case Lasting::Full:
            return run.created && Shows(Effect::Full, 0, run.first, run.pre, 0, refs) &&
                   Shows(Effect::Full, 0, run.second, run.first, 1, refs);
        case Lasting::Blank:
            return run.created && CompareFrames(run.first, run.pre, 0).count == 0 &&
                   CompareFrames(run.second, run.pre, 0).count == 0;
        case Lasting::NoRulers: {
            const RunOutcome& noRulers = refs.variants.at(Effect::NoRulers);
            return run.created &&
                   CompareFrames(run.first, noRulers.first, kSameFrameTolerance).count == 0 &&
                   CompareFrames(run.second, noRulers.second, kSameFrameTolerance).count == 0;
        }
        }
        return false;
    }

    // The fallible operations of the scenario with their calls per phase. Every call in
    // the journal of a clean run is a candidate; the fallible ones are those the platform
    // counts for fault injection.
    std::map<std::string, std::array<long, kPhaseCount>> CountFallible(int origin) {
        RunPlan countPlan;
        countPlan.origin = origin;
        countPlan.countPhases = true;
        std::vector<std::string> seen = Play(countPlan).journalOps;
        std::set<std::string> names(seen.begin(), seen.end());
        RunOutcome counted = Play(countPlan, std::vector<std::string>(names.begin(), names.end()));

        std::map<std::string, std::array<long, kPhaseCount>> fallible;
        for (const auto& entry : counted.counts) {
            long total = 0;
            for (long n : entry.second)
                total += n;
            // CoUninitialize returns nothing: a fault there only leaves the apartment
            // open, which the control cannot see or mend.
            if (total > 0 && entry.first != "CoUninitialize")
                fallible[entry.first] = entry.second;
        }
        return fallible;
    }

    // Every call of one operation failing, from construction to destruction: nothing
    // crashes or leaks, and once the fault is gone, a failure that was confined to painting
    // leaves no trace after a release and a paint.
    void EveryCallFails(int origin) {
        RunPlan cleanPlan;
        cleanPlan.origin = origin;
        cleanPlan.recover = true;
        RunOutcome clean = Play(cleanPlan);
        for (const auto& entry : CountFallible(origin)) {
            const std::string& op = entry.first;
            SCOPED_TRACE("every call of " + op + " fails");
            RunPlan plan = cleanPlan;
            plan.op = op.c_str();
            plan.nth = 0;
            RunOutcome run = Play(plan);
            EXPECT_EQ(0, run.liveLeft) << "platform objects left alive";
            EXPECT_EQ(0, run.comLeft) << "COM apartment count changed";
            const bool lasting = entry.second[kConstruct] + entry.second[kCreate] > 0;
            if (!lasting) {
                EXPECT_TRUE(FramesMatch(run.recovered, clean.second, kSameFrameTolerance,
                                        "sweep-every-origin" + std::to_string(origin) + "-" + op))
                    << "a release and a paint without the fault do not show the whole map";
            }
        }
    }

    void Sweep(int origin) {
        References refs = MakeReferences(origin);
        ASSERT_TRUE(refs.clean.created);
        ASSERT_FALSE(IsUniform(refs.clean.first)) << "the clean first paint shows nothing";
        ASSERT_TRUE(FramesMatch(refs.clean.recovered, refs.clean.second, kSameFrameTolerance,
                                "sweep-clean-rebuild-origin" + std::to_string(origin)))
            << "a rebuild without any fault must give the same frame";

        std::map<std::string, std::array<long, kPhaseCount>> fallible = CountFallible(origin);
        ASSERT_FALSE(fallible.empty());
        // The sweep's expectations know the order of the calls of one paint; check it.
        ASSERT_EQ(kBrushesPerPaint, fallible["CreateSolidColorBrush"][kFirstPaint]);
        ASSERT_EQ(kBrushesPerPaint, fallible["CreateSolidColorBrush"][kViewChange]);
        ASSERT_EQ(kLabelsPerPaint, fallible["CreateTextLayout"][kFirstPaint]);
        ASSERT_EQ(2, fallible["CreateCompatibleRenderTarget"][kFirstPaint]);

        std::ostringstream summary;
        int runs = 0;
        for (const auto& entry : fallible) {
            const std::string& op = entry.first;
            summary << op << ":";
            for (int phase = 0; phase < kPhaseCount; ++phase)
                summary << " " << entry.second[phase];
            summary << "\n";

            // The natural failure of an operation besides E_FAIL, where it has one.
            std::vector<long> results = {E_FAIL};
            if (op == "EndDraw")
                results.push_back(D2DERR_RECREATE_TARGET);
            if (op == "CoInitialize" || op == "CoInitializeEx")
                results.push_back(RPC_E_CHANGED_MODE);

            long n = 0;
            for (int phase = 0; phase < kPhaseCount; ++phase) {
                for (long k = 1; k <= entry.second[phase]; ++k) {
                    ++n;
                    for (long hr : results) {
                        SCOPED_TRACE(op + " call " + std::to_string(n) + " (" + kPhaseNames[phase] +
                                     " call " + std::to_string(k) + ") fails with 0x" + [](long v) {
                                         std::ostringstream s;
                                         s << std::hex << (v & 0xFFFFFFFFL);
                                         return s.str();
                                     }(hr));
                        CheckOne(op, static_cast<int>(n), hr, static_cast<Phase>(phase), k, origin,
                                 refs);
                        ++runs;
                    }
                }
            }
        }
        std::printf("origin %d: %d faulted runs over these calls (per phase):\n%s", origin, runs,
                    summary.str().c_str());
    }

    void CheckOne(const std::string& op, int n, long hr, Phase phase, long k, int origin,
                  const References& refs) {
        RunPlan plan;
        plan.origin = origin;
        plan.op = op.c_str();
        plan.nth = n;
        plan.hr = hr;
        plan.recover = phase != kDestroy;
        RunOutcome run = Play(plan);

        EXPECT_EQ(0, run.liveLeft) << "platform objects left alive";
        EXPECT_EQ(0, run.comLeft) << "COM apartment count changed";
        const std::string name =
            "sweep-origin" + std::to_string(origin) + "-" + op + "-" + std::to_string(n);

        if (phase == kConstruct || phase == kCreate) {
            std::vector<Lasting> allowed = LastingEffects(op);
            bool ok = false;
            for (Lasting lasting : allowed)
                ok = ok || ShowsLasting(lasting, run, refs);
            if (!ok) {
                std::string names;
                for (Lasting lasting : allowed)
                    names += std::string(names.empty() ? "" : ", ") + LastingName(lasting);
                ADD_FAILURE() << "the frames show none of: " << names;
                if (run.created) {
                    WriteFailureImages(run.first, refs.clean.first, name + "-first");
                    WriteFailureImages(run.second, refs.clean.second, name + "-second");
                }
            }
            return;
        }
        if (phase == kDestroy)
            return; // nothing left to see; the leak checks above are the test

        const int paint = phase == kFirstPaint ? 0 : 1;
        const pt::Image& frame = paint == 0 ? run.first : run.second;
        const pt::Image& before = paint == 0 ? run.pre : run.first;
        std::vector<Effect> allowed = PaintEffects(op, k);
        if (allowed.empty()) {
            ADD_FAILURE() << op
                          << " is called during a paint, but the sweep does not know what its "
                          << "failure may show; add it to PaintEffects";
            return;
        }
        bool ok = false;
        for (Effect effect : allowed)
            ok = ok || Shows(effect, k, frame, before, paint, refs);
        if (!ok) {
            std::string names;
            for (Effect effect : allowed)
                names += std::string(names.empty() ? "" : ", ") + EffectName(effect);
            ADD_FAILURE() << "the faulted paint shows none of: " << names << "; images at "
                          << WriteFailureImages(
                                 frame, paint == 0 ? refs.clean.first : refs.clean.second, name);
        }

        // The map comes back whole once the fault is gone: a failure in the first paint
        // after the zoom change rebuilt the layers, any paint failure after a release.
        if (paint == 0) {
            EXPECT_TRUE(FramesMatch(run.second, refs.clean.second, kSameFrameTolerance,
                                    name + "-after-zoom"))
                << "the zoom change after the failed paint does not show the whole map";
        }
        EXPECT_TRUE(
            FramesMatch(run.recovered, refs.clean.second, kSameFrameTolerance, name + "-recovered"))
            << "a release and a paint without the fault do not show the whole map";
    }
};

TEST_F(FaultSweep, DefaultControl) {
    Sweep(0);
}

// Both axes mirrored: the rulers lie along the right and bottom edges, the labels turned.
TEST_F(FaultSweep, MirroredOrigin) {
    Sweep(3);
}

TEST_F(FaultSweep, EveryCallFailsDefaultControl) {
    EveryCallFails(0);
}

TEST_F(FaultSweep, EveryCallFailsMirroredOrigin) {
    EveryCallFails(3);
}

} // namespace
} // namespace gdm_robust

namespace gdm_robust {
namespace {

// Mouse forwarding under faults: every fallible call of one forwarded click (the host's own
// SendMessageA to the control included) made to fail in turn. The click is then not
// forwarded (a failed GetClientRect leaves an empty rectangle, a failed PtInRect says
// outside, a failed SendMessageA delivers nothing), nothing crashes, and the next click
// without the fault is forwarded exactly.
TEST_F(FaultSweep, MouseForwarding) {
    HostWindow host(kWidth, kHeight);
    CTestMap map(host.wnd());
    ASSERT_TRUE(CreateControl(map, *host.wnd(), kWidth, kHeight));
    PaintPending(map.GetSafeHwnd());
    const LPARAM kAt = MAKELPARAM(10, 20);
    auto click = [&] {
        HostWindow::Received().clear();
        ::SendMessageA(map.GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, kAt);
        return HostWindow::Received().size();
    };

    pt::StartJournal();
    pt::ResetCallCounts();
    ASSERT_EQ(1u, click());
    std::vector<std::string> seen = pt::JournalOps();
    pt::StopJournal();
    pt::ClearJournal();
    std::set<std::string> names(seen.begin(), seen.end());
    std::map<std::string, long> counts;
    for (const std::string& op : names) {
        if (pt::CallCount(op.c_str()) > 0)
            counts[op] = pt::CallCount(op.c_str());
    }
    EXPECT_EQ(1, counts["GetClientRect"]);
    EXPECT_EQ(1, counts["PtInRect"]);
    EXPECT_EQ(2, counts["SendMessageA"]); // the host's to the control, the control's to the host

    for (const auto& entry : counts) {
        for (long n = 1; n <= entry.second; ++n) {
            SCOPED_TRACE(entry.first + " call " + std::to_string(n) + " fails");
            pt::FailCall(entry.first.c_str(), static_cast<int>(n), E_FAIL);
            EXPECT_EQ(0u, click()) << "a click was forwarded although a call it needs failed";
            pt::ClearFaults();
            ASSERT_EQ(1u, click());
            EXPECT_EQ(kAt, HostWindow::Received()[0].lParam);
        }
    }
    map.DestroyWindow();
}

} // namespace
} // namespace gdm_robust
