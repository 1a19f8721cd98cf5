// The objects of the DirectWrite layer: the factory, text formats and text layouts over
// Pango, and the process-wide Pango state they share. Internal to the platform layer.
#pragma once

#include <dwrite.h>

#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "common/com_object.h"
#include "dwrite/dwrite_draw.h"

namespace platform::dwrite {

// Pango, fontconfig and the shared font map are not thread-safe; every use of them in this
// layer holds this lock. Layouts are made and drawn on the thread that paints, so the lock
// is uncontended in practice.
std::mutex& PangoLock();

// The one font map of the process, made at the first factory (loading fontconfig's
// configuration is the expensive part of text, so it happens once) and kept for good.
// Resolution 96, so that Pango's device units are DIPs. Call with PangoLock held.
PangoFontMap* SharedFontMap();

// Whether Pango's work for a new layout can run: Pango starts a thread to match a font
// it has not matched yet, or to find the fallback fonts of one, and GLib ends the process
// when that thread cannot be started; so a layout is made only where there is room for
// such a thread, and laid out at once, while the room is there. Call with PangoLock held.
bool RoomForPangoWork();

// UTF-16 text converted to UTF-8, with the UTF-16 position of every UTF-8 byte that starts
// a character, so that Pango's byte offsets can be reported in DirectWrite's code units.
struct Utf8Text {
    std::string bytes;
    std::vector<UINT32> charStarts; // byte offset of each character, in order
    std::vector<UINT32> charU16;    // UTF-16 position of the same character
    UINT32 u16Length = 0;

    UINT32 U16At(size_t byteOffset) const;
};

// Reads exactly `length` code units; an unpaired surrogate becomes U+FFFD and a zero code
// unit becomes a zero-width word joiner, which Pango accepts and which draws nothing.
Utf8Text ToUtf8(const WCHAR* text, UINT32 length);
std::string ToUtf8String(const WCHAR* text);
std::string GuidString(REFIID iid);

// A maximum width or height of a layout: a number, not negative.
inline bool IsLength(FLOAT value) {
    return value >= 0 && std::isfinite(value);
}

bool IsValidFontWeight(DWRITE_FONT_WEIGHT weight);
bool IsValidFontStyle(DWRITE_FONT_STYLE style);
bool IsValidFontStretch(DWRITE_FONT_STRETCH stretch);

// Everything a text format holds, copied into every layout made from it.
struct FormatState {
    std::u16string family;
    std::u16string locale;
    // One reference while held (taken through IUnknown, which every interface begins with);
    // null for the system collection.
    IDWriteFontCollection* collection = nullptr;
    DWRITE_FONT_WEIGHT weight = DWRITE_FONT_WEIGHT_NORMAL;
    DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
    DWRITE_FONT_STRETCH stretch = DWRITE_FONT_STRETCH_NORMAL;
    FLOAT size = 0;

    // Paragraph properties, with DirectWrite's defaults.
    DWRITE_TEXT_ALIGNMENT textAlignment = DWRITE_TEXT_ALIGNMENT_LEADING;
    DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment = DWRITE_PARAGRAPH_ALIGNMENT_NEAR;
    DWRITE_WORD_WRAPPING wordWrapping = DWRITE_WORD_WRAPPING_WRAP;
    DWRITE_READING_DIRECTION readingDirection = DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    DWRITE_FLOW_DIRECTION flowDirection = DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM;
    FLOAT incrementalTabStop = 0; // 0 until set: four times the font size
    FLOAT lineSpacing = 0;        // kept for GetLineSpacing; the default method ignores them
    FLOAT lineBaseline = 0;

    FormatState() = default;
    FormatState(const FormatState& other);
    FormatState& operator=(const FormatState&) = delete;
    ~FormatState();

    FLOAT EffectiveTabStop() const {
        return incrementalTabStop > 0 ? incrementalTabStop : size * 4;
    }
};

// What CreateTextLayout reads from the format it is given: a text format or a text layout
// of this layer (a layout is a text format too).
class FormatSource {
public:
    virtual const FormatState& Format() const = 0;

protected:
    ~FormatSource() = default;
};

// The paragraph and font members of IDWriteTextFormat, shared by the text format and the
// text layout. Changes to the paragraph properties reach the layout through
// ParagraphChanged.
template <class Interface> class FormatObject : public ComObject<Interface>, public FormatSource {
public:
    FormatObject(const char* interfaceName, const FormatState& state)
        : ComObject<Interface>(interfaceName), m_format(state) {}

    // A layout's per-position getters share these names; keep both sets visible.
    using Interface::GetFontCollection;
    using Interface::GetFontFamilyName;
    using Interface::GetFontFamilyNameLength;
    using Interface::GetFontSize;
    using Interface::GetFontStretch;
    using Interface::GetFontStyle;
    using Interface::GetFontWeight;
    using Interface::GetLocaleName;
    using Interface::GetLocaleNameLength;

    HRESULT STDMETHODCALLTYPE SetTextAlignment(DWRITE_TEXT_ALIGNMENT textAlignment) override;
    HRESULT STDMETHODCALLTYPE
    SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment) override;
    HRESULT STDMETHODCALLTYPE SetWordWrapping(DWRITE_WORD_WRAPPING wordWrapping) override;
    HRESULT STDMETHODCALLTYPE
    SetReadingDirection(DWRITE_READING_DIRECTION readingDirection) override;
    HRESULT STDMETHODCALLTYPE SetFlowDirection(DWRITE_FLOW_DIRECTION flowDirection) override;
    HRESULT STDMETHODCALLTYPE SetIncrementalTabStop(FLOAT incrementalTabStop) override;
    HRESULT STDMETHODCALLTYPE SetTrimming(DWRITE_TRIMMING const* trimmingOptions,
                                          IDWriteInlineObject* trimmingSign) override;
    HRESULT STDMETHODCALLTYPE SetLineSpacing(DWRITE_LINE_SPACING_METHOD lineSpacingMethod,
                                             FLOAT lineSpacing, FLOAT baseline) override;
    DWRITE_TEXT_ALIGNMENT STDMETHODCALLTYPE GetTextAlignment() override {
        return m_format.textAlignment;
    }
    DWRITE_PARAGRAPH_ALIGNMENT STDMETHODCALLTYPE GetParagraphAlignment() override {
        return m_format.paragraphAlignment;
    }
    DWRITE_WORD_WRAPPING STDMETHODCALLTYPE GetWordWrapping() override {
        return m_format.wordWrapping;
    }
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetReadingDirection() override {
        return m_format.readingDirection;
    }
    DWRITE_FLOW_DIRECTION STDMETHODCALLTYPE GetFlowDirection() override {
        return m_format.flowDirection;
    }
    FLOAT STDMETHODCALLTYPE GetIncrementalTabStop() override { return m_format.EffectiveTabStop(); }
    HRESULT STDMETHODCALLTYPE GetTrimming(DWRITE_TRIMMING* trimmingOptions,
                                          IDWriteInlineObject** trimmingSign) override;
    HRESULT STDMETHODCALLTYPE GetLineSpacing(DWRITE_LINE_SPACING_METHOD* lineSpacingMethod,
                                             FLOAT* lineSpacing, FLOAT* baseline) override;
    HRESULT STDMETHODCALLTYPE GetFontCollection(IDWriteFontCollection** fontCollection) override;
    UINT32 STDMETHODCALLTYPE GetFontFamilyNameLength() override {
        return static_cast<UINT32>(m_format.family.size());
    }
    HRESULT STDMETHODCALLTYPE GetFontFamilyName(WCHAR* fontFamilyName, UINT32 nameSize) override;
    DWRITE_FONT_WEIGHT STDMETHODCALLTYPE GetFontWeight() override { return m_format.weight; }
    DWRITE_FONT_STYLE STDMETHODCALLTYPE GetFontStyle() override { return m_format.style; }
    DWRITE_FONT_STRETCH STDMETHODCALLTYPE GetFontStretch() override { return m_format.stretch; }
    FLOAT STDMETHODCALLTYPE GetFontSize() override { return m_format.size; }
    UINT32 STDMETHODCALLTYPE GetLocaleNameLength() override {
        return static_cast<UINT32>(m_format.locale.size());
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(WCHAR* localeName, UINT32 nameSize) override;

    const FormatState& Format() const override { return m_format; }

protected:
    // Called after a paragraph property changed; a layout redoes its lines.
    virtual void ParagraphChanged() {}

    FormatState m_format;
};

// Copies a string with its terminating zero into a buffer of `size` code units;
// E_NOT_SUFFICIENT_BUFFER when it does not fit, as DirectWrite reports it.
HRESULT CopyName(const std::u16string& name, WCHAR* buffer, UINT32 size);

class TextFormat final : public FormatObject<IDWriteTextFormat> {
public:
    explicit TextFormat(const FormatState& state) : FormatObject("IDWriteTextFormat", state) {}

protected:
    bool HasInterface(REFIID iid) const override { return iid == IID_IDWriteTextFormat; }
};

class Factory final : public ComObject<IDWriteFactory> {
public:
    explicit Factory(PangoContext* context);
    ~Factory() override;

    HRESULT STDMETHODCALLTYPE GetSystemFontCollection(IDWriteFontCollection** fontCollection,
                                                      BOOL checkForUpdates) override;
    HRESULT STDMETHODCALLTYPE CreateCustomFontCollection(
        IDWriteFontCollectionLoader* collectionLoader, void const* collectionKey,
        UINT32 collectionKeySize, IDWriteFontCollection** fontCollection) override;
    HRESULT STDMETHODCALLTYPE
    RegisterFontCollectionLoader(IDWriteFontCollectionLoader* loader) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterFontCollectionLoader(IDWriteFontCollectionLoader* loader) override;
    HRESULT STDMETHODCALLTYPE CreateFontFileReference(WCHAR const* filePath,
                                                      struct _FILETIME const* lastWriteTime,
                                                      IDWriteFontFile** fontFile) override;
    HRESULT STDMETHODCALLTYPE CreateCustomFontFileReference(void const* fontFileReferenceKey,
                                                            UINT32 fontFileReferenceKeySize,
                                                            IDWriteFontFileLoader* fontFileLoader,
                                                            IDWriteFontFile** fontFile) override;
    HRESULT STDMETHODCALLTYPE CreateFontFace(DWRITE_FONT_FACE_TYPE fontFaceType,
                                             UINT32 numberOfFiles,
                                             IDWriteFontFile* const* fontFiles, UINT32 faceIndex,
                                             DWRITE_FONT_SIMULATIONS fontFaceSimulationFlags,
                                             IDWriteFontFace** fontFace) override;
    HRESULT STDMETHODCALLTYPE
    CreateRenderingParams(IDWriteRenderingParams** renderingParams) override;
    HRESULT STDMETHODCALLTYPE CreateMonitorRenderingParams(
        HMONITOR__* monitor, IDWriteRenderingParams** renderingParams) override;
    HRESULT STDMETHODCALLTYPE CreateCustomRenderingParams(
        FLOAT gamma, FLOAT enhancedContrast, FLOAT clearTypeLevel,
        DWRITE_PIXEL_GEOMETRY pixelGeometry, DWRITE_RENDERING_MODE renderingMode,
        IDWriteRenderingParams** renderingParams) override;
    HRESULT STDMETHODCALLTYPE
    RegisterFontFileLoader(IDWriteFontFileLoader* fontFileLoader) override;
    HRESULT STDMETHODCALLTYPE
    UnregisterFontFileLoader(IDWriteFontFileLoader* fontFileLoader) override;
    HRESULT STDMETHODCALLTYPE CreateTextFormat(
        WCHAR const* fontFamilyName, IDWriteFontCollection* fontCollection,
        DWRITE_FONT_WEIGHT fontWeight, DWRITE_FONT_STYLE fontStyle, DWRITE_FONT_STRETCH fontStretch,
        FLOAT fontSize, WCHAR const* localeName, IDWriteTextFormat** textFormat) override;
    HRESULT STDMETHODCALLTYPE CreateTypography(IDWriteTypography** typography) override;
    HRESULT STDMETHODCALLTYPE GetGdiInterop(IDWriteGdiInterop** gdiInterop) override;
    HRESULT STDMETHODCALLTYPE CreateTextLayout(WCHAR const* string, UINT32 stringLength,
                                               IDWriteTextFormat* textFormat, FLOAT maxWidth,
                                               FLOAT maxHeight,
                                               IDWriteTextLayout** textLayout) override;
    HRESULT STDMETHODCALLTYPE CreateGdiCompatibleTextLayout(
        WCHAR const* string, UINT32 stringLength, IDWriteTextFormat* textFormat, FLOAT layoutWidth,
        FLOAT layoutHeight, FLOAT pixelsPerDip, DWRITE_MATRIX const* transform, BOOL useGdiNatural,
        IDWriteTextLayout** textLayout) override;
    HRESULT STDMETHODCALLTYPE CreateEllipsisTrimmingSign(
        IDWriteTextFormat* textFormat, IDWriteInlineObject** trimmingSign) override;
    HRESULT STDMETHODCALLTYPE CreateTextAnalyzer(IDWriteTextAnalyzer** textAnalyzer) override;
    HRESULT STDMETHODCALLTYPE CreateNumberSubstitution(
        DWRITE_NUMBER_SUBSTITUTION_METHOD substitutionMethod, WCHAR const* localeName,
        BOOL ignoreUserOverride, IDWriteNumberSubstitution** numberSubstitution) override;
    HRESULT STDMETHODCALLTYPE CreateGlyphRunAnalysis(
        DWRITE_GLYPH_RUN const* glyphRun, FLOAT pixelsPerDip, DWRITE_MATRIX const* transform,
        DWRITE_RENDERING_MODE renderingMode, DWRITE_MEASURING_MODE measuringMode,
        FLOAT baselineOriginX, FLOAT baselineOriginY,
        IDWriteGlyphRunAnalysis** glyphRunAnalysis) override;

protected:
    bool HasInterface(REFIID iid) const override { return iid == IID_IDWriteFactory; }

private:
    HRESULT MakeLayout(WCHAR const* string, UINT32 stringLength, IDWriteTextFormat* textFormat,
                       FLOAT maxWidth, FLOAT maxHeight, IDWriteTextLayout** textLayout);

    PangoContext* m_context; // one reference; shared by every layout this factory makes
};

// One glyph to draw: its font (as Pango loaded it), its index in the font and its origin
// in the user space of the target.
struct PlacedGlyph {
    cairo_scaled_font_t* font;
    unsigned long index;
    double x, y;
};

// The font options every glyph of this layer is drawn with: unhinted outlines at unrounded
// advances, so that glyphs scale and mirror with the transform, and grey antialiasing.
const cairo_font_options_t* GlyphFontOptions();

// Fills `glyphs` with the current source of `cr` from cached coverage masks (see
// glyph_masks.cpp). Returns false, having drawn nothing, where masks do not apply (a scaled
// device, coordinates out of range, a label too large); the caller then fills the outlines.
// Call with PangoLock held.
bool DrawGlyphMasks(cairo_t* cr, const std::vector<PlacedGlyph>& glyphs);
// The coverage DrawGlyphMasks composes: the saturating sum of the glyphs' masks under
// `userToDevice`, moved by `offset` (device pixels to the pixels of a surface), within
// `clip` (left, top, right, bottom in those pixels). False where masks do not apply; true
// with an empty box where nothing is drawn. The memory is the thread's, until the next call.
bool SumGlyphMasks(const std::vector<PlacedGlyph>& glyphs, const cairo_matrix_t& userToDevice,
                   double offsetX, double offsetY, const double clip[4], GlyphCoverage* coverage);

// Makes a text layout over `text` (already checked), or returns null when Pango cannot.
// Call with PangoLock held.
IDWriteTextLayout* NewTextLayout(PangoContext* context, const FormatState& format, Utf8Text text,
                                 FLOAT maxWidth, FLOAT maxHeight);

} // namespace platform::dwrite
