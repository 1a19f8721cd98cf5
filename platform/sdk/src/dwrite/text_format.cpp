// IDWriteTextFormat: the font and paragraph properties of a text, and the same members of
// every text layout.
#include "dwrite/dwrite_private.h"

#include <cmath>

namespace platform::dwrite {

// Holds the paragraph settings that text formats and text layouts share, and the accessors that
// check, store and hand them back. A setter here records its arguments in a seam::Entry, checks
// them, stores what this layer can lay out and returns its HRESULT through that entry. Values
// outside the enum or range give E_INVALIDARG, and known values that cannot be laid out give
// E_NOTIMPL; both leave m_format unchanged. Setters whose value feeds the Pango layout call
// ParagraphChanged() after storing it. The getters read m_format or answer with the one value the
// setters accept.
FormatState::FormatState(const FormatState& other)
    : family(other.family), locale(other.locale), collection(other.collection),
      weight(other.weight), style(other.style), stretch(other.stretch), size(other.size),
      textAlignment(other.textAlignment), paragraphAlignment(other.paragraphAlignment),
      wordWrapping(other.wordWrapping), readingDirection(other.readingDirection),
      flowDirection(other.flowDirection), incrementalTabStop(other.incrementalTabStop),
      lineSpacing(other.lineSpacing), lineBaseline(other.lineBaseline) {
    // The copy takes its own reference, because each FormatState releases the collection in its
    // destructor; sharing one reference would release it twice. The cast relies on the COM rule
    // that an interface begins with IUnknown's methods.
    if (collection)
        reinterpret_cast<IUnknown*>(collection)->AddRef();
}

FormatState::~FormatState() {
    // Gives back the reference this object holds; null means no collection was given, so there is
    // nothing to release.
    if (collection)
        reinterpret_cast<IUnknown*>(collection)->Release();
}

// SetTextAlignment journals: values {textAlignment}; result the HRESULT. Fault name
// "SetTextAlignment". The other paragraph setters journal the same way under their own
// names: values {the new value}.
template <class I> HRESULT FormatObject<I>::SetTextAlignment(DWRITE_TEXT_ALIGNMENT textAlignment) {
    seam::Entry entry("SetTextAlignment", static_cast<I*>(this));
    // Recorded before the checks, so a rejected value is journaled along with its error.
    entry.Value(textAlignment);
    // A nonzero result here skips both the range check and the store, and becomes the method's
    // answer.
    HRESULT hr = entry.Fault();
    if (!hr) {
        if (textAlignment < DWRITE_TEXT_ALIGNMENT_LEADING ||
            textAlignment > DWRITE_TEXT_ALIGNMENT_JUSTIFIED) {
            hr = E_INVALIDARG;
        } else {
            m_format.textAlignment = textAlignment;
            ParagraphChanged();
        }
    }
    return entry.Return(hr);
}

template <class I>
HRESULT FormatObject<I>::SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment) {
    seam::Entry entry("SetParagraphAlignment", static_cast<I*>(this));
    entry.Value(paragraphAlignment);
    HRESULT hr = S_OK;
    // CENTER is the upper bound because the enum runs NEAR 0, FAR 1, CENTER 2.
    if (paragraphAlignment < DWRITE_PARAGRAPH_ALIGNMENT_NEAR ||
        paragraphAlignment > DWRITE_PARAGRAPH_ALIGNMENT_CENTER) {
        hr = E_INVALIDARG;
    } else {
        // TextLayout::MeasureLines turns this into m_top: with a box 100 high and text 40 high,
        // FAR starts at 60 and CENTER at 30.
        m_format.paragraphAlignment = paragraphAlignment;
        ParagraphChanged();
    }
    return entry.Return(hr);
}

template <class I> HRESULT FormatObject<I>::SetWordWrapping(DWRITE_WORD_WRAPPING wordWrapping) {
    seam::Entry entry("SetWordWrapping", static_cast<I*>(this));
    entry.Value(wordWrapping);
    HRESULT hr = S_OK;
    if (wordWrapping < DWRITE_WORD_WRAPPING_WRAP || wordWrapping > DWRITE_WORD_WRAPPING_CHARACTER) {
        hr = E_INVALIDARG;
    } else {
        // In TextLayout::ApplyParagraph, NO_WRAP removes the Pango width, WHOLE_WORD and CHARACTER
        // pick their own wrap modes, and the other values share the word-then-character mode.
        m_format.wordWrapping = wordWrapping;
        ParagraphChanged();
    }
    return entry.Return(hr);
}

// Vertical reading directions (and the flow directions that go with them) are not laid out
// by this layer: they answer E_NOTIMPL and leave the format as it was.
template <class I>
HRESULT FormatObject<I>::SetReadingDirection(DWRITE_READING_DIRECTION readingDirection) {
    seam::Entry entry("SetReadingDirection", static_cast<I*>(this));
    entry.Value(readingDirection);
    HRESULT hr = S_OK;
    // The range check comes first so that nonsense is told apart from the merely unsupported. The
    // enum runs from 0 to 3 with the vertical directions last: 1 (right to left) is stored, 2
    // answers E_NOTIMPL and 4 answers E_INVALIDARG.
    if (readingDirection < DWRITE_READING_DIRECTION_LEFT_TO_RIGHT ||
        readingDirection > DWRITE_READING_DIRECTION_BOTTOM_TO_TOP) {
        hr = E_INVALIDARG;
    } else if (readingDirection > DWRITE_READING_DIRECTION_RIGHT_TO_LEFT) {
        hr = E_NOTIMPL;
    } else {
        m_format.readingDirection = readingDirection;
        ParagraphChanged();
    }
    return entry.Return(hr);
}

template <class I> HRESULT FormatObject<I>::SetFlowDirection(DWRITE_FLOW_DIRECTION flowDirection) {
    seam::Entry entry("SetFlowDirection", static_cast<I*>(this));
    entry.Value(flowDirection);
    HRESULT hr = S_OK;
    // Success stores nothing and needs no new layout, since top to bottom is the only direction
    // accepted.
    if (flowDirection < DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM ||
        flowDirection > DWRITE_FLOW_DIRECTION_RIGHT_TO_LEFT)
        hr = E_INVALIDARG;
    else if (flowDirection != DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM)
        hr = E_NOTIMPL;
    return entry.Return(hr);
}

template <class I> HRESULT FormatObject<I>::SetIncrementalTabStop(FLOAT incrementalTabStop) {
    seam::Entry entry("SetIncrementalTabStop", static_cast<I*>(this));
    entry.Values({incrementalTabStop});
    HRESULT hr = S_OK;
    // The negated comparison also rejects NaN, which compares false with everything; infinity
    // passes it and is caught by isfinite.
    if (!(incrementalTabStop > 0) || !std::isfinite(incrementalTabStop)) {
        hr = E_INVALIDARG;
    } else {
        m_format.incrementalTabStop = incrementalTabStop;
        ParagraphChanged();
    }
    return entry.Return(hr);
}

// Only "no trimming", DirectWrite's default, is laid out; a request for trimming answers
// E_NOTIMPL rather than pretending to trim.
template <class I>
HRESULT FormatObject<I>::SetTrimming(DWRITE_TRIMMING const* trimmingOptions,
                                     IDWriteInlineObject* trimmingSign) {
    seam::Entry entry("SetTrimming", static_cast<I*>(this));
    // Null options are journaled as 0, the same number as granularity NONE; the recorded result
    // tells the two apart.
    entry.Values({trimmingOptions ? static_cast<double>(trimmingOptions->granularity) : 0.0});
    HRESULT hr = S_OK;
    // The null test must stay first, as the later conditions read through the pointer. A trimming
    // sign is refused even with granularity NONE. Nothing is stored, which is why GetTrimming can
    // answer with a constant.
    if (!trimmingOptions || trimmingOptions->granularity < DWRITE_TRIMMING_GRANULARITY_NONE ||
        trimmingOptions->granularity > DWRITE_TRIMMING_GRANULARITY_WORD)
        hr = E_INVALIDARG;
    else if (trimmingOptions->granularity != DWRITE_TRIMMING_GRANULARITY_NONE || trimmingSign)
        hr = E_NOTIMPL;
    return entry.Return(hr);
}

// The default method spaces lines by the fonts' own metrics; uniform and proportional
// spacing answer E_NOTIMPL.
template <class I>
HRESULT FormatObject<I>::SetLineSpacing(DWRITE_LINE_SPACING_METHOD lineSpacingMethod,
                                        FLOAT lineSpacing, FLOAT baseline) {
    seam::Entry entry("SetLineSpacing", static_cast<I*>(this));
    entry.Values({static_cast<double>(lineSpacingMethod), lineSpacing, baseline});
    HRESULT hr = S_OK;
    // Zero spacing is accepted, while negative or NaN spacing fails the negated comparison. The
    // baseline only has to be finite, so it may be negative.
    if (lineSpacingMethod < DWRITE_LINE_SPACING_METHOD_DEFAULT ||
        lineSpacingMethod > DWRITE_LINE_SPACING_METHOD_PROPORTIONAL || !(lineSpacing >= 0) ||
        !std::isfinite(lineSpacing) || !std::isfinite(baseline)) {
        hr = E_INVALIDARG;
    } else if (lineSpacingMethod != DWRITE_LINE_SPACING_METHOD_DEFAULT) {
        hr = E_NOTIMPL;
    } else {
        // Kept for GetLineSpacing only. MeasureLines takes line heights from the font metrics, so
        // no ParagraphChanged() is needed.
        m_format.lineSpacing = lineSpacing;
        m_format.lineBaseline = baseline;
    }
    return entry.Return(hr);
}

template <class I>
HRESULT FormatObject<I>::GetTrimming(DWRITE_TRIMMING* trimmingOptions,
                                     IDWriteInlineObject** trimmingSign) {
    // Cleared before the arguments are checked, so the caller's pointer is null even when the call
    // fails for want of trimmingOptions.
    if (trimmingSign)
        *trimmingSign = nullptr;
    if (!trimmingOptions || !trimmingSign)
        return E_INVALIDARG;
    *trimmingOptions = DWRITE_TRIMMING{DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0};
    return S_OK;
}

template <class I>
HRESULT FormatObject<I>::GetLineSpacing(DWRITE_LINE_SPACING_METHOD* lineSpacingMethod,
                                        FLOAT* lineSpacing, FLOAT* baseline) {
    // All three pointers are required, and nothing is written if one is missing.
    if (!lineSpacingMethod || !lineSpacing || !baseline)
        return E_INVALIDARG;
    *lineSpacingMethod = DWRITE_LINE_SPACING_METHOD_DEFAULT;
    *lineSpacing = m_format.lineSpacing;
    *baseline = m_format.lineBaseline;
    return S_OK;
}

// The system collection has no object in this layer; a format made with a collection of
// the caller's hands that one back.
template <class I>
HRESULT FormatObject<I>::GetFontCollection(IDWriteFontCollection** fontCollection) {
    if (!fontCollection)
        return E_INVALIDARG;
    *fontCollection = m_format.collection;
    // The caller's pointer has already been set to null here, so this failure leaves no stale
    // value behind.
    if (!m_format.collection)
        return E_NOTIMPL;
    // The caller gets a reference of its own and must release it; the one held by m_format stays.
    reinterpret_cast<IUnknown*>(m_format.collection)->AddRef();
    return S_OK;
}

template <class I>
HRESULT FormatObject<I>::GetFontFamilyName(WCHAR* fontFamilyName, UINT32 nameSize) {
    // nameSize counts the terminating zero: a family name of 5 code units needs 6. With a smaller
    // nonzero size CopyName writes an empty string and returns ERROR_INSUFFICIENT_BUFFER as an
    // HRESULT.
    return CopyName(m_format.family, fontFamilyName, nameSize);
}

template <class I> HRESULT FormatObject<I>::GetLocaleName(WCHAR* localeName, UINT32 nameSize) {
    return CopyName(m_format.locale, localeName, nameSize);
}

// The template's members are defined in this source file, so they must be instantiated here for
// each interface that uses them; a further interface needs its own line.
template class FormatObject<IDWriteTextFormat>;
template class FormatObject<IDWriteTextLayout>;

} // namespace platform::dwrite
