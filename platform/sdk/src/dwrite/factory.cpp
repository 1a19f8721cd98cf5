// DWriteCreateFactory and IDWriteFactory: the shared Pango state and the creation of text
// formats and text layouts.
#include "dwrite/dwrite_private.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <new>

namespace platform::dwrite {

std::mutex& PangoLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

PangoFontMap* SharedFontMap() {
    // Never released: fonts, fontconfig's configuration and Pango's caches stay with the
    // process, so that only the first factory pays for loading them.
    static PangoFontMap* map = [] {
        PangoFontMap* m = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 96.0);
        return m;
    }();
    return map;
}

namespace {

// One context per factory. Unhinted outlines and metrics and unrounded glyph positions, so
// that sizes in DIPs come out exactly and text scales with any transform.
PangoContext* NewContext() {
    PangoContext* context = pango_font_map_create_context(SharedFontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96.0);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
    return context;
}

// Pango does its font work on threads of its own: one reads fontconfig's configuration,
// one matches each new font, one finds its fallback fonts. The first thread that
// allocates takes a memory pool of the C library's for threads, which reserves 64 MB of
// address space when it is made and is kept for the threads after it; under a limit of
// the address space this reservation, more than what the fonts use, is what runs out.
// The first setup needs room for the pool, the threads' stacks, and fontconfig's
// configuration, caches and first font (measured at about 30 MB); each layout made later
// needs room for the stack of a thread that Pango may start for its font.
constexpr size_t kFontSetupRoom = size_t(96) << 20;
constexpr size_t kFontMatchRoom = size_t(16) << 20;

// A thread that allocates as Pango's threads do, so that the C library's pool for threads
// is made now, under the check below, and left to Pango's threads when this one ends.
void* AllocateOnce(void* allocated) {
    void* p = std::malloc(64);
    *static_cast<bool*>(allocated) = p != nullptr;
    std::free(p);
    return nullptr;
}

// Whether the process can still map `room` bytes more: they are reserved and given back at
// once, only to show that the memory limit leaves them.
bool RoomToMap(size_t room) {
    void* reserved =
        mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
        return false;
    munmap(reserved, room);
    return true;
}

// Whether Pango can start a thread now and the process can still map `room` bytes more.
// fontconfig does not survive every allocation that fails while it reads its configuration
// (it goes on with a broken one and crashes later), and GLib ends the process when a
// thread of Pango's cannot be started; so the room for them is asked for first, and the
// work does not start without it.
bool RoomForPangoThread(size_t room) {
    pthread_t thread;
    bool allocated = false;
    if (pthread_create(&thread, nullptr, AllocateOnce, &allocated) != 0)
        return false;
    pthread_join(thread, nullptr);
    return allocated && RoomToMap(room);
}

// Sets up fontconfig and Pango once per process, at the first factory instead of at the
// first text drawn, where a failure could only crash: the configuration read, the font map
// made and a first font loaded and measured. False, and tried again by the next factory,
// when there is no room for it. Call with PangoLock held.
bool FontsSetUp() {
    static bool s_bSetUp = false;
    if (s_bSetUp)
        return true;
    if (!RoomForPangoThread(kFontSetupRoom))
        return false;
    // fontconfig reads its configuration here, on this thread and while the room is known
    // to be there, rather than on Pango's thread. The first font is loaded by the first
    // layout, under the same room (RoomForPangoWork): loading one here that the process may
    // never use cost two more matches of a font, each on threads of Pango's own.
    if (!FcInit())
        return false;
    s_bSetUp = true;
    return true;
}

} // namespace

bool RoomForPangoWork() {
    // Until a layout has been made, the next one loads the process's first font.
    static bool s_bFontLoaded = false;
    const size_t room = s_bFontLoaded ? kFontMatchRoom : kFontSetupRoom;
    // Without a limit on the address space the reservation cannot fail for want of room;
    // the map and unmap it costs at every layout (a crowded ruler makes 18,000 a paint) are
    // then left out. The limit is read each time: a host may set one at any moment.
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
        s_bFontLoaded = true;
        return true;
    }
    if (!RoomToMap(room))
        return false;
    s_bFontLoaded = true;
    return true;
}

Factory::Factory(PangoContext* context) : ComObject("IDWriteFactory"), m_context(context) {}

Factory::~Factory() {
    std::lock_guard<std::mutex> lock(PangoLock());
    g_object_unref(m_context);
}

// Font collections, font files, font faces, rendering parameters, typography, GDI interop,
// analyzers and number substitution are not part of this layer.
HRESULT Factory::GetSystemFontCollection(IDWriteFontCollection** fontCollection, BOOL) {
    return NotImplemented(fontCollection);
}
HRESULT Factory::CreateCustomFontCollection(IDWriteFontCollectionLoader*, void const*, UINT32,
                                            IDWriteFontCollection** fontCollection) {
    return NotImplemented(fontCollection);
}
HRESULT Factory::RegisterFontCollectionLoader(IDWriteFontCollectionLoader*) {
    return E_NOTIMPL;
}
HRESULT Factory::UnregisterFontCollectionLoader(IDWriteFontCollectionLoader*) {
    return E_NOTIMPL;
}
HRESULT Factory::CreateFontFileReference(WCHAR const*, struct _FILETIME const*,
                                         IDWriteFontFile** fontFile) {
    return NotImplemented(fontFile);
}
HRESULT Factory::CreateCustomFontFileReference(void const*, UINT32, IDWriteFontFileLoader*,
                                               IDWriteFontFile** fontFile) {
    return NotImplemented(fontFile);
}
HRESULT Factory::CreateFontFace(DWRITE_FONT_FACE_TYPE, UINT32, IDWriteFontFile* const*, UINT32,
                                DWRITE_FONT_SIMULATIONS, IDWriteFontFace** fontFace) {
    return NotImplemented(fontFace);
}
HRESULT Factory::CreateRenderingParams(IDWriteRenderingParams** renderingParams) {
    return NotImplemented(renderingParams);
}
HRESULT Factory::CreateMonitorRenderingParams(HMONITOR__*,
                                              IDWriteRenderingParams** renderingParams) {
    return NotImplemented(renderingParams);
}
HRESULT Factory::CreateCustomRenderingParams(FLOAT, FLOAT, FLOAT, DWRITE_PIXEL_GEOMETRY,
                                             DWRITE_RENDERING_MODE,
                                             IDWriteRenderingParams** renderingParams) {
    return NotImplemented(renderingParams);
}
HRESULT Factory::RegisterFontFileLoader(IDWriteFontFileLoader*) {
    return E_NOTIMPL;
}
HRESULT Factory::UnregisterFontFileLoader(IDWriteFontFileLoader*) {
    return E_NOTIMPL;
}

// CreateTextFormat journals: values {fontWeight, fontStyle, fontStretch, fontSize}; text
// "family=<name> locale=<name>", followed by " collection=null" when no collection was
// passed (the system collection); result the HRESULT. Fault name "CreateTextFormat".
HRESULT Factory::CreateTextFormat(WCHAR const* fontFamilyName,
                                  IDWriteFontCollection* fontCollection,
                                  DWRITE_FONT_WEIGHT fontWeight, DWRITE_FONT_STYLE fontStyle,
                                  DWRITE_FONT_STRETCH fontStretch, FLOAT fontSize,
                                  WCHAR const* localeName, IDWriteTextFormat** textFormat) {
    seam::Entry entry("CreateTextFormat", this);
    entry.Values({static_cast<double>(fontWeight), static_cast<double>(fontStyle),
                  static_cast<double>(fontStretch), fontSize});
    if (entry.Journal())
        entry.Note("family=" + ToUtf8String(fontFamilyName) + " locale=" + ToUtf8String(localeName))
            .Note(fontCollection ? "" : " collection=null");
    if (textFormat)
        *textFormat = nullptr;
    HRESULT hr = entry.Fault();
    if (!hr && (!textFormat || !fontFamilyName || !localeName || !IsValidFontWeight(fontWeight) ||
                !IsValidFontStyle(fontStyle) || !IsValidFontStretch(fontStretch) ||
                !(fontSize > 0) || !std::isfinite(fontSize)))
        hr = E_INVALIDARG;
    if (!hr) {
        // Formats are made while painting: running out of memory fails the call.
        try {
            FormatState state;
            state.family = fontFamilyName;
            state.locale = localeName;
            state.weight = fontWeight;
            state.style = fontStyle;
            state.stretch = fontStretch;
            state.size = fontSize;
            state.collection = fontCollection;
            if (fontCollection)
                reinterpret_cast<IUnknown*>(fontCollection)->AddRef();
            *textFormat = new TextFormat(state);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    return entry.Return(hr);
}

HRESULT Factory::CreateTypography(IDWriteTypography** typography) {
    return NotImplemented(typography);
}
HRESULT Factory::GetGdiInterop(IDWriteGdiInterop** gdiInterop) {
    return NotImplemented(gdiInterop);
}

HRESULT Factory::MakeLayout(WCHAR const* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                            FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** textLayout) {
    if (!textLayout || (!string && stringLength > 0) || !textFormat || !IsLength(maxWidth) ||
        !IsLength(maxHeight))
        return E_INVALIDARG;
    // A format of another implementation carries nothing this layer can read.
    auto* source = dynamic_cast<const FormatSource*>(textFormat);
    if (!source)
        return E_INVALIDARG;
    // Layouts are made while painting: running out of memory fails the call.
    try {
        Utf8Text text = ToUtf8(string, stringLength);
        std::lock_guard<std::mutex> lock(PangoLock());
        *textLayout =
            NewTextLayout(m_context, source->Format(), std::move(text), maxWidth, maxHeight);
    } catch (const std::bad_alloc&) {
        *textLayout = nullptr;
    }
    return *textLayout ? S_OK : E_OUTOFMEMORY;
}

// CreateTextLayout journals: values {stringLength, maxWidth, maxHeight}; text
// "text=<the text in UTF-8>", followed by " format=null" when no format was passed; result
// the HRESULT. Fault name "CreateTextLayout". E_OUTOFMEMORY once drawing stopped
// (StopDrawingAt).
HRESULT Factory::CreateTextLayout(WCHAR const* string, UINT32 stringLength,
                                  IDWriteTextFormat* textFormat, FLOAT maxWidth, FLOAT maxHeight,
                                  IDWriteTextLayout** textLayout) {
    seam::Entry entry("CreateTextLayout", this);
    entry.Values({static_cast<double>(stringLength), maxWidth, maxHeight});
    if (entry.Journal())
        entry.Note("text=" + (string ? ToUtf8(string, stringLength).bytes : std::string()))
            .Note(textFormat ? "" : " format=null");
    if (textLayout)
        *textLayout = nullptr;
    HRESULT hr = entry.Fault();
    if (!hr && seam::DrawingStopped())
        hr = E_OUTOFMEMORY;
    if (!hr)
        hr = MakeLayout(string, stringLength, textFormat, maxWidth, maxHeight, textLayout);
    return entry.Return(hr);
}

// Text is always laid out in natural (unhinted, subpixel) metrics here; a GDI-compatible
// layout is the same layout, and the pixel density and transform it is told about do not
// change it.
HRESULT Factory::CreateGdiCompatibleTextLayout(WCHAR const* string, UINT32 stringLength,
                                               IDWriteTextFormat* textFormat, FLOAT layoutWidth,
                                               FLOAT layoutHeight, FLOAT pixelsPerDip,
                                               DWRITE_MATRIX const*, BOOL,
                                               IDWriteTextLayout** textLayout) {
    if (textLayout)
        *textLayout = nullptr;
    if (!(pixelsPerDip > 0) || !std::isfinite(pixelsPerDip))
        return E_INVALIDARG;
    return MakeLayout(string, stringLength, textFormat, layoutWidth, layoutHeight, textLayout);
}

HRESULT Factory::CreateEllipsisTrimmingSign(IDWriteTextFormat*,
                                            IDWriteInlineObject** trimmingSign) {
    return NotImplemented(trimmingSign);
}
HRESULT Factory::CreateTextAnalyzer(IDWriteTextAnalyzer** textAnalyzer) {
    return NotImplemented(textAnalyzer);
}
HRESULT Factory::CreateNumberSubstitution(DWRITE_NUMBER_SUBSTITUTION_METHOD, WCHAR const*, BOOL,
                                          IDWriteNumberSubstitution** numberSubstitution) {
    return NotImplemented(numberSubstitution);
}
HRESULT Factory::CreateGlyphRunAnalysis(DWRITE_GLYPH_RUN const*, FLOAT, DWRITE_MATRIX const*,
                                        DWRITE_RENDERING_MODE, DWRITE_MEASURING_MODE, FLOAT, FLOAT,
                                        IDWriteGlyphRunAnalysis** glyphRunAnalysis) {
    return NotImplemented(glyphRunAnalysis);
}

} // namespace platform::dwrite

// DWriteCreateFactory journals: object null; values {factoryType}; text "iid=<the IID as
// {XXXXXXXX-...}>"; result the HRESULT. Fault name "DWriteCreateFactory". The first factory
// of the process sets up the fonts; without the memory for that it fails with
// E_OUTOFMEMORY.
extern "C" HRESULT WINAPI DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid,
                                              IUnknown** factory) {
    using namespace platform;
    using namespace platform::dwrite;
    seam::Entry entry("DWriteCreateFactory", nullptr);
    entry.Value(factoryType);
    if (entry.Journal())
        entry.Note("iid=" + GuidString(iid));
    if (factory)
        *factory = nullptr;
    HRESULT hr = entry.Fault();
    if (!hr && (!factory || factoryType < DWRITE_FACTORY_TYPE_SHARED ||
                factoryType > DWRITE_FACTORY_TYPE_ISOLATED))
        hr = E_INVALIDARG;
    if (!hr && iid != IID_IDWriteFactory && iid != IID_IUnknown)
        hr = E_NOINTERFACE;
    PangoContext* context = nullptr;
    if (!hr) {
        std::lock_guard<std::mutex> lock(PangoLock());
        if (FontsSetUp())
            context = NewContext();
        else
            hr = E_OUTOFMEMORY;
    }
    if (!hr)
        *factory = new Factory(context);
    return entry.Return(hr);
}
