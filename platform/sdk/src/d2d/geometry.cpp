// Path geometries and the sink that fills them.
#include "d2d/d2d_private.h"

#include <algorithm>
#include <new>

namespace platform::d2d {

// Records figures as lists of points through a sink, then measures, hit-tests, replays or draws
// them. A geometry goes from Empty to Open in Open, and to Closed in the sink's Close; the
// implemented queries return D2DERR_WRONG_STATE before that. The sink writes straight into the
// geometry's figures, segment count and fill mode, and holds a reference to it meanwhile. Its void
// methods cannot return an error, so they store it with Fail for Close to report. Drawing and hit
// tests both go through AppendTo, which turns the figures into a cairo path.
PathGeometry::PathGeometry(ID2D1Factory* factory)
    : Resource<ID2D1PathGeometry>("ID2D1PathGeometry", factory) {}

// Answers for the base interfaces too, since a path geometry is also a geometry and a resource.
bool PathGeometry::HasInterface(REFIID iid) const {
    return iid == IID_ID2D1PathGeometry || iid == IID_ID2D1Geometry || iid == IID_ID2D1Resource;
}

// Adds the figures to the context's current path. It does not check the state or set a fill rule;
// callers see to both.
void PathGeometry::AppendTo(cairo_t* cr, bool forFill) const {
    for (const Figure& f : m_figures) {
        // One NaN or infinite point drops its whole figure while the others are still drawn.
        // Hollow figures are left out of fills but are stroked.
        if (!f.finite || f.points.empty() || (forFill && !f.filled))
            continue;
        // The move starts a new sub-path, so no line joins this figure to the one before it.
        cairo_move_to(cr, f.points[0].x, f.points[0].y);
        for (size_t i = 1; i < f.points.size(); ++i)
            cairo_line_to(cr, f.points[i].x, f.points[i].y);
        // A fill closes every figure; a stroke closes only the closed ones.
        if (forFill || f.closed)
            cairo_close_path(cr);
    }
}

// Finds the box around the transformed points. Figures consist of straight lines, so their
// extremes always lie on points.
HRESULT PathGeometry::GetBounds(const D2D1_MATRIX_3X2_F* worldTransform,
                                D2D1_RECT_F* bounds) const {
    if (!bounds)
        return E_INVALIDARG;
    if (m_state != State::Closed)
        return D2DERR_WRONG_STATE;
    const D2D1::Matrix3x2F m = worldTransform
                                   ? *D2D1::Matrix3x2F::ReinterpretBaseType(worldTransform)
                                   : D2D1::Matrix3x2F::Identity();
    // An empty geometry has the inverted infinite rectangle as its bounds.
    D2D1_RECT_F r{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    // Each point is transformed before it is compared, which keeps the box tight under a rotation.
    // Points (0, 0) and (10, 5) moved by (1, 2) give left 1, top 2, right 11, bottom 7. Hollow
    // figures count too.
    for (const Figure& f : m_figures) {
        for (const D2D1_POINT_2F& p : f.points) {
            const D2D1_POINT_2F q = m.TransformPoint(p);
            // The running value must be the first argument: a NaN compares false, so std::min and
            // std::max then return the bound found so far.
            r.left = std::min(r.left, q.x);
            r.top = std::min(r.top, q.y);
            r.right = std::max(r.right, q.x);
            r.bottom = std::max(r.bottom, q.y);
        }
    }
    *bounds = r;
    return S_OK;
}

// Fails without writing the rectangle, so a caller must look at the result before reading it.
HRESULT PathGeometry::GetWidenedBounds(FLOAT, ID2D1StrokeStyle*, const D2D1_MATRIX_3X2_F*, FLOAT,
                                       D2D1_RECT_F*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::StrokeContainsPoint(D2D1_POINT_2F, FLOAT, ID2D1StrokeStyle*,
                                          const D2D1_MATRIX_3X2_F*, FLOAT, BOOL*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::FillContainsPoint(D2D1_POINT_2F point,
                                        const D2D1_MATRIX_3X2_F* worldTransform, FLOAT,
                                        BOOL* contains) const {
    if (!contains)
        return E_INVALIDARG;
    if (m_state != State::Closed)
        return D2DERR_WRONG_STATE;
    // cairo answers the question exactly on a scratch context; the point is taken back into
    // the geometry's own space first.
    D2D1::Matrix3x2F inverse = worldTransform
                                   ? *D2D1::Matrix3x2F::ReinterpretBaseType(worldTransform)
                                   : D2D1::Matrix3x2F::Identity();
    // A matrix without an inverse flattens the geometry to a line or a point, which has no inside,
    // so the answer is a plain FALSE and not an error.
    if (!inverse.Invert() || !Finite(point)) {
        *contains = FALSE;
        return S_OK;
    }
    // Under a scale of 2, the point (10, 10) is tested as (5, 5) against the untransformed
    // figures.
    const D2D1_POINT_2F p = inverse.TransformPoint(point);
    // One pixel is enough, because cairo_in_fill looks at the path and ignores the surface's size.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // The rule decides overlaps: with two nested squares drawn in the same direction, winding
    // counts the inner one as inside, while even-odd makes it a hole.
    cairo_set_fill_rule(cr, m_fillMode == D2D1_FILL_MODE_WINDING ? CAIRO_FILL_RULE_WINDING
                                                                 : CAIRO_FILL_RULE_EVEN_ODD);
    AppendTo(cr, true);
    *contains = cairo_in_fill(cr, p.x, p.y) ? TRUE : FALSE;
    // The context holds its own reference to the surface, so both must be released.
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return S_OK;
}

HRESULT PathGeometry::CompareWithGeometry(ID2D1Geometry*, const D2D1_MATRIX_3X2_F*, FLOAT,
                                          D2D1_GEOMETRY_RELATION*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::Simplify(D2D1_GEOMETRY_SIMPLIFICATION_OPTION, const D2D1_MATRIX_3X2_F*, FLOAT,
                               ID2D1SimplifiedGeometrySink*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::Tessellate(const D2D1_MATRIX_3X2_F*, FLOAT, ID2D1TessellationSink*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::CombineWithGeometry(ID2D1Geometry*, D2D1_COMBINE_MODE,
                                          const D2D1_MATRIX_3X2_F*, FLOAT,
                                          ID2D1SimplifiedGeometrySink*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::Outline(const D2D1_MATRIX_3X2_F*, FLOAT, ID2D1SimplifiedGeometrySink*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::ComputeArea(const D2D1_MATRIX_3X2_F*, FLOAT, FLOAT*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::ComputeLength(const D2D1_MATRIX_3X2_F*, FLOAT, FLOAT*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::ComputePointAtLength(FLOAT, const D2D1_MATRIX_3X2_F*, FLOAT, D2D1_POINT_2F*,
                                           D2D1_POINT_2F*) const {
    return E_NOTIMPL;
}

HRESULT PathGeometry::Widen(FLOAT, ID2D1StrokeStyle*, const D2D1_MATRIX_3X2_F*, FLOAT,
                            ID2D1SimplifiedGeometrySink*) const {
    return E_NOTIMPL;
}

// Journal: "Open", no values. A path geometry opens once; a second Open fails with
// D2DERR_WRONG_STATE.
HRESULT PathGeometry::Open(ID2D1GeometrySink** geometrySink) {
    seam::Entry entry("Open", this);
    HRESULT hr = S_OK;
    if (!geometrySink) {
        hr = E_POINTER;
    } else {
        *geometrySink = nullptr;
        if (long injected = entry.Fault()) {
            hr = injected;
        } else if (m_state != State::Empty) {
            // Refuses a geometry that is open as well as one already closed, so it never has two
            // sinks.
            hr = D2DERR_WRONG_STATE;
        } else if (GeometrySink* sink = new (std::nothrow) GeometrySink(this)) {
            // The state changes only once the sink exists. After an injected fault or a failed
            // allocation the geometry is still Empty, and Open can be tried again.
            m_state = State::Open;
            *geometrySink = sink;
        } else {
            hr = E_OUTOFMEMORY;
        }
    }
    return entry.Return(hr);
}

// Replays the figures into another sink. It does not close that sink; the caller does.
HRESULT PathGeometry::Stream(ID2D1GeometrySink* geometrySink) const {
    if (!geometrySink)
        return E_INVALIDARG;
    if (m_state != State::Closed)
        return D2DERR_WRONG_STATE;
    geometrySink->SetFillMode(m_fillMode);
    for (const Figure& f : m_figures) {
        // A figure without points has no start to pass on, and points[0] would be out of range.
        if (f.points.empty())
            continue;
        geometrySink->BeginFigure(f.points[0],
                                  f.filled ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
        // A figure of four points is sent as its start and three lines. For a single point,
        // &f.points[1] would lie past the end, so no lines are sent.
        if (f.points.size() > 1)
            geometrySink->AddLines(&f.points[1], static_cast<UINT32>(f.points.size() - 1));
        geometrySink->EndFigure(f.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
    }
    return S_OK;
}

// Counts the points added after each figure's start. A triangle made of a start and two lines
// counts 2; the edge that closes it is not included.
HRESULT PathGeometry::GetSegmentCount(UINT32* count) const {
    if (!count)
        return E_INVALIDARG;
    if (m_state != State::Closed)
        return D2DERR_WRONG_STATE;
    *count = m_segments;
    return S_OK;
}

HRESULT PathGeometry::GetFigureCount(UINT32* count) const {
    if (!count)
        return E_INVALIDARG;
    if (m_state != State::Closed)
        return D2DERR_WRONG_STATE;
    *count = static_cast<UINT32>(m_figures.size());
    return S_OK;
}

// ---------------------------------------------------------------------------------------

GeometrySink::GeometrySink(PathGeometry* geometry)
    : ComObject<ID2D1GeometrySink>("ID2D1GeometrySink"), m_geometry(geometry) {
    // The sink writes through this pointer, so the geometry must outlive it even if the
    // application releases the geometry first.
    m_geometry->AddRef();
}

// Releasing the sink does not close the geometry: without a Close it stays Open, its queries keep
// failing and it cannot be opened again.
GeometrySink::~GeometrySink() {
    m_geometry->Release();
}

bool GeometrySink::HasInterface(REFIID iid) const {
    return iid == IID_ID2D1GeometrySink || iid == IID_ID2D1SimplifiedGeometrySink;
}

// Shared by AddLine and AddLines. The push can throw std::bad_alloc, which both callers catch.
void GeometrySink::AddPoint(D2D1_POINT_2F point) {
    // A closed geometry must not change, so late calls are dropped without an error.
    if (m_closed)
        return;
    if (!m_inFigure) {
        Fail(D2DERR_WRONG_STATE);
        return;
    }
    // m_inFigure is set only after BeginFigure has appended a figure, so back() is valid here.
    PathGeometry::Figure& f = m_geometry->m_figures.back();
    f.points.push_back(point);
    // The point is stored all the same; the flag is what keeps AppendTo from passing the figure to
    // cairo.
    if (!Finite(point))
        f.finite = false;
    ++m_geometry->m_segments;
}

// Journal: "SetFillMode", values fillMode.
void GeometrySink::SetFillMode(D2D1_FILL_MODE fillMode) {
    // The entry comes before the checks, so calls that are then ignored or refused are journaled
    // too.
    seam::Entry("SetFillMode", this).Value(fillMode);
    if (m_closed)
        return;
    if (fillMode != D2D1_FILL_MODE_ALTERNATE && fillMode != D2D1_FILL_MODE_WINDING) {
        Fail(E_INVALIDARG);
        return;
    }
    // The mode belongs to the whole geometry, so the last valid call before Close decides for
    // every figure.
    m_geometry->m_fillMode = fillMode;
}

void GeometrySink::SetSegmentFlags(D2D1_PATH_SEGMENT) {
    // Segment flags change only how strokes join, which the flattened figures here ignore.
}

// Journal: "BeginFigure", values startPoint.x, startPoint.y, figureBegin.
void GeometrySink::BeginFigure(D2D1_POINT_2F startPoint, D2D1_FIGURE_BEGIN figureBegin) {
    seam::Entry("BeginFigure", this).Arg(startPoint).Value(figureBegin);
    if (m_closed)
        return;
    // The figure already begun stays current, but the stored error makes Close discard everything.
    if (m_inFigure) {
        Fail(D2DERR_WRONG_STATE);
        return;
    }
    try {
        m_geometry->m_figures.emplace_back();
        PathGeometry::Figure& f = m_geometry->m_figures.back();
        // Any value other than HOLLOW counts as filled.
        f.filled = figureBegin != D2D1_FIGURE_BEGIN_HOLLOW;
        f.points.push_back(startPoint);
        f.finite = Finite(startPoint);
    } catch (const std::bad_alloc&) {
        Fail(E_OUTOFMEMORY);
        return;
    }
    // Set last, so a begin that ran out of memory leaves the sink outside a figure.
    m_inFigure = true;
}

// Journal: "AddLines", values none, text "count=N".
void GeometrySink::AddLines(const D2D1_POINT_2F* points, UINT32 pointsCount) {
    seam::Entry("AddLines", this).Notef("count=%u", pointsCount);
    if (!points)
        return;
    try {
        // A count of 0 adds nothing and raises no error, even outside a figure.
        for (UINT32 i = 0; i < pointsCount; ++i)
            AddPoint(points[i]);
    } catch (const std::bad_alloc&) {
        Fail(E_OUTOFMEMORY);
    }
}

// Curves and arcs are not part of this layer: a sink that receives one closes with
// E_NOTIMPL rather than drawing a different outline.
void GeometrySink::AddBeziers(const D2D1_BEZIER_SEGMENT*, UINT32) {
    Fail(E_NOTIMPL);
}

// Journal: "EndFigure", values figureEnd.
void GeometrySink::EndFigure(D2D1_FIGURE_END figureEnd) {
    seam::Entry("EndFigure", this).Value(figureEnd);
    if (m_closed)
        return;
    if (!m_inFigure) {
        Fail(D2DERR_WRONG_STATE);
        return;
    }
    // The flag matters to strokes and to Stream; a fill joins the last point to the first either
    // way.
    m_geometry->m_figures.back().closed = figureEnd == D2D1_FIGURE_END_CLOSED;
    m_inFigure = false;
}

// Journal: "Close", result the HRESULT. After the sink closes, the geometry can be drawn; a
// sink that saw a misuse closes with its first error and leaves the geometry empty.
HRESULT GeometrySink::Close() {
    seam::Entry entry("Close", this);
    HRESULT hr;
    // A second Close reports the misuse and leaves the geometry as the first one left it.
    if (m_closed) {
        hr = D2DERR_WRONG_STATE;
    } else {
        // An unfinished figure is an error too. This must come before m_error is read, or Close
        // would report success.
        if (m_inFigure)
            Fail(D2DERR_WRONG_STATE);
        hr = m_error;
        m_closed = true;
        // The count is reset along with the figures so that the two keep agreeing.
        if (FAILED(hr)) {
            m_geometry->m_figures.clear();
            m_geometry->m_segments = 0;
        }
        // Set on failure too: the geometry then cannot be reopened, and its queries succeed with
        // no figures, no segments and the empty bounds.
        m_geometry->m_state = PathGeometry::State::Closed;
    }
    return entry.Return(hr);
}

// Journal: "AddLine", values point.x, point.y.
void GeometrySink::AddLine(D2D1_POINT_2F point) {
    seam::Entry("AddLine", this).Arg(point);
    // An exception must not leave a COM method, so running out of memory becomes a stored error.
    try {
        AddPoint(point);
    } catch (const std::bad_alloc&) {
        Fail(E_OUTOFMEMORY);
    }
}

// Unlike the line methods, the curve methods write no journal entry; their one trace is the error
// that Close returns.
void GeometrySink::AddBezier(const D2D1_BEZIER_SEGMENT*) {
    Fail(E_NOTIMPL);
}

void GeometrySink::AddQuadraticBezier(const D2D1_QUADRATIC_BEZIER_SEGMENT*) {
    Fail(E_NOTIMPL);
}

void GeometrySink::AddQuadraticBeziers(const D2D1_QUADRATIC_BEZIER_SEGMENT*, UINT32) {
    Fail(E_NOTIMPL);
}

// Lines added before an arc are lost as well, because Close clears every figure once an error is
// stored.
void GeometrySink::AddArc(const D2D1_ARC_SEGMENT*) {
    Fail(E_NOTIMPL);
}

} // namespace platform::d2d
