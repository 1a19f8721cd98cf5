// DirectWrite: text formats, text layouts and the factory that makes them, with the
// documented names, values and method order. Interfaces that only appear as parameters
// are declared by name; methods that this layer does not implement return E_NOTIMPL.
#pragma once

#include "unknwn.h"
#include "windows.h"

// The measuring mode is shared with Direct2D and belongs to the common header of the two;
// it is declared here only while that header is absent.
#if __has_include(<dcommon.h>)
#include <dcommon.h>
#elif !defined(DWRITE_MEASURING_MODE_DECLARED)
#define DWRITE_MEASURING_MODE_DECLARED
// Carries the same names and values as the common header's declaration, so code compiles alike on
// either path. The choice depends on whether the header can be found, not on whether it was
// already included.
enum DWRITE_MEASURING_MODE {
    DWRITE_MEASURING_MODE_NATURAL = 0,
    DWRITE_MEASURING_MODE_GDI_CLASSIC = 1,
    DWRITE_MEASURING_MODE_GDI_NATURAL = 2,
};
#endif

// Handles and structures that appear only as pointer parameters below.
struct HMONITOR__;
// Pointers to an incomplete type are enough here. The tag has to match the one behind FILETIME, or
// a caller's FILETIME pointer would have a different type from the parameter.
struct _FILETIME;

// --- Enumerations ---------------------------------------------------------------------

enum DWRITE_FACTORY_TYPE {
    // Zero selects the shared factory, so a zero-initialised variable asks for sharing rather than
    // isolation.
    DWRITE_FACTORY_TYPE_SHARED = 0,
    DWRITE_FACTORY_TYPE_ISOLATED = 1,
};

// These numbers differ from the face types below: CFF is 1 as a file and 0 as a face. A file type
// therefore needs mapping, not a cast, before it goes to CreateFontFace.
enum DWRITE_FONT_FILE_TYPE {
    DWRITE_FONT_FILE_TYPE_UNKNOWN = 0,
    DWRITE_FONT_FILE_TYPE_CFF = 1,
    DWRITE_FONT_FILE_TYPE_TRUETYPE = 2,
    DWRITE_FONT_FILE_TYPE_OPENTYPE_COLLECTION = 3,
    DWRITE_FONT_FILE_TYPE_TYPE1_PFM = 4,
    DWRITE_FONT_FILE_TYPE_TYPE1_PFB = 5,
    DWRITE_FONT_FILE_TYPE_VECTOR = 6,
    DWRITE_FONT_FILE_TYPE_BITMAP = 7,
    // A second name for value 3. A switch can't have case labels for both names.
    DWRITE_FONT_FILE_TYPE_TRUETYPE_COLLECTION = DWRITE_FONT_FILE_TYPE_OPENTYPE_COLLECTION,
};

// Zero is a real type here, CFF, and unknown is 6. A zero-initialised variable therefore doesn't
// read as unknown.
enum DWRITE_FONT_FACE_TYPE {
    DWRITE_FONT_FACE_TYPE_CFF = 0,
    DWRITE_FONT_FACE_TYPE_TRUETYPE = 1,
    DWRITE_FONT_FACE_TYPE_OPENTYPE_COLLECTION = 2,
    DWRITE_FONT_FACE_TYPE_TYPE1 = 3,
    DWRITE_FONT_FACE_TYPE_VECTOR = 4,
    DWRITE_FONT_FACE_TYPE_BITMAP = 5,
    DWRITE_FONT_FACE_TYPE_UNKNOWN = 6,
    DWRITE_FONT_FACE_TYPE_RAW_CFF = 7,
    DWRITE_FONT_FACE_TYPE_TRUETYPE_COLLECTION = DWRITE_FONT_FACE_TYPE_OPENTYPE_COLLECTION,
};

// Bit flags: bold with oblique is 0x0001 | 0x0002 = 0x0003. The built-in OR yields an integer,
// which C++ doesn't convert back to the enumeration without a cast.
enum DWRITE_FONT_SIMULATIONS {
    DWRITE_FONT_SIMULATIONS_NONE = 0x0000,
    DWRITE_FONT_SIMULATIONS_BOLD = 0x0001,
    DWRITE_FONT_SIMULATIONS_OBLIQUE = 0x0002,
};

// The values are positions on a numeric scale, so weights can be compared by size. Several names
// share a number, such as DEMI_BOLD and SEMI_BOLD at 600, and can't both be labels in one switch.
enum DWRITE_FONT_WEIGHT {
    DWRITE_FONT_WEIGHT_THIN = 100,
    DWRITE_FONT_WEIGHT_EXTRA_LIGHT = 200,
    DWRITE_FONT_WEIGHT_ULTRA_LIGHT = 200,
    DWRITE_FONT_WEIGHT_LIGHT = 300,
    DWRITE_FONT_WEIGHT_SEMI_LIGHT = 350,
    DWRITE_FONT_WEIGHT_NORMAL = 400,
    DWRITE_FONT_WEIGHT_REGULAR = 400,
    DWRITE_FONT_WEIGHT_MEDIUM = 500,
    DWRITE_FONT_WEIGHT_DEMI_BOLD = 600,
    DWRITE_FONT_WEIGHT_SEMI_BOLD = 600,
    DWRITE_FONT_WEIGHT_BOLD = 700,
    DWRITE_FONT_WEIGHT_EXTRA_BOLD = 800,
    DWRITE_FONT_WEIGHT_ULTRA_BOLD = 800,
    DWRITE_FONT_WEIGHT_BLACK = 900,
    DWRITE_FONT_WEIGHT_HEAVY = 900,
    DWRITE_FONT_WEIGHT_EXTRA_BLACK = 950,
    DWRITE_FONT_WEIGHT_ULTRA_BLACK = 950,
};

// Widths grow from 1 to 9 with the normal width in the middle at 5. Zero means that no width was
// given, so it isn't the narrowest step.
enum DWRITE_FONT_STRETCH {
    DWRITE_FONT_STRETCH_UNDEFINED = 0,
    DWRITE_FONT_STRETCH_ULTRA_CONDENSED = 1,
    DWRITE_FONT_STRETCH_EXTRA_CONDENSED = 2,
    DWRITE_FONT_STRETCH_CONDENSED = 3,
    DWRITE_FONT_STRETCH_SEMI_CONDENSED = 4,
    DWRITE_FONT_STRETCH_NORMAL = 5,
    DWRITE_FONT_STRETCH_MEDIUM = 5,
    DWRITE_FONT_STRETCH_SEMI_EXPANDED = 6,
    DWRITE_FONT_STRETCH_EXPANDED = 7,
    DWRITE_FONT_STRETCH_EXTRA_EXPANDED = 8,
    DWRITE_FONT_STRETCH_ULTRA_EXPANDED = 9,
};

// Not a Boolean: casting a TRUE italic flag to this type gives 1, which is oblique, while italic
// is 2.
enum DWRITE_FONT_STYLE {
    DWRITE_FONT_STYLE_NORMAL = 0,
    DWRITE_FONT_STYLE_OBLIQUE = 1,
    DWRITE_FONT_STYLE_ITALIC = 2,
};

enum DWRITE_INFORMATIONAL_STRING_ID {
    DWRITE_INFORMATIONAL_STRING_NONE = 0,
    DWRITE_INFORMATIONAL_STRING_COPYRIGHT_NOTICE,
    DWRITE_INFORMATIONAL_STRING_VERSION_STRINGS,
    DWRITE_INFORMATIONAL_STRING_TRADEMARK,
    DWRITE_INFORMATIONAL_STRING_MANUFACTURER,
    DWRITE_INFORMATIONAL_STRING_DESIGNER,
    DWRITE_INFORMATIONAL_STRING_DESIGNER_URL,
    DWRITE_INFORMATIONAL_STRING_DESCRIPTION,
    DWRITE_INFORMATIONAL_STRING_FONT_VENDOR_URL,
    DWRITE_INFORMATIONAL_STRING_LICENSE_DESCRIPTION,
    DWRITE_INFORMATIONAL_STRING_LICENSE_INFO_URL,
    DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES,
    DWRITE_INFORMATIONAL_STRING_WIN32_SUBFAMILY_NAMES,
    DWRITE_INFORMATIONAL_STRING_PREFERRED_FAMILY_NAMES,
    DWRITE_INFORMATIONAL_STRING_PREFERRED_SUBFAMILY_NAMES,
    DWRITE_INFORMATIONAL_STRING_SAMPLE_TEXT,
};

// The order of the colour stripes within a pixel. FLAT means there are no stripes to exploit;
// mixing up RGB and BGR puts colour fringes on the wrong sides of a glyph.
enum DWRITE_PIXEL_GEOMETRY {
    DWRITE_PIXEL_GEOMETRY_FLAT = 0,
    DWRITE_PIXEL_GEOMETRY_RGB = 1,
    DWRITE_PIXEL_GEOMETRY_BGR = 2,
};

// Numbered differently from the measuring modes: GDI_CLASSIC is 2 here and 1 there, and NATURAL is
// 4 here and 0 there. CreateGlyphRunAnalysis takes one of each side by side, so the two are easy
// to confuse.
enum DWRITE_RENDERING_MODE {
    DWRITE_RENDERING_MODE_DEFAULT = 0,
    DWRITE_RENDERING_MODE_ALIASED = 1,
    DWRITE_RENDERING_MODE_GDI_CLASSIC = 2,
    DWRITE_RENDERING_MODE_GDI_NATURAL = 3,
    DWRITE_RENDERING_MODE_NATURAL = 4,
    DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC = 5,
    DWRITE_RENDERING_MODE_OUTLINE = 6,
    // The CLEARTYPE names from here on are aliases of the values above and add no modes of their
    // own.
    DWRITE_RENDERING_MODE_CLEARTYPE_GDI_CLASSIC = DWRITE_RENDERING_MODE_GDI_CLASSIC,
    DWRITE_RENDERING_MODE_CLEARTYPE_GDI_NATURAL = DWRITE_RENDERING_MODE_GDI_NATURAL,
    DWRITE_RENDERING_MODE_CLEARTYPE_NATURAL = DWRITE_RENDERING_MODE_NATURAL,
    DWRITE_RENDERING_MODE_CLEARTYPE_NATURAL_SYMMETRIC = DWRITE_RENDERING_MODE_NATURAL_SYMMETRIC,
};

// The direction in which characters follow each other within a line. It must be perpendicular to
// the flow direction: horizontal reading goes with vertical flow, and the reverse.
enum DWRITE_READING_DIRECTION {
    DWRITE_READING_DIRECTION_LEFT_TO_RIGHT = 0,
    DWRITE_READING_DIRECTION_RIGHT_TO_LEFT = 1,
    DWRITE_READING_DIRECTION_TOP_TO_BOTTOM = 2,
    DWRITE_READING_DIRECTION_BOTTOM_TO_TOP = 3,
};

// The direction in which lines follow each other. The numbers don't match the reading directions:
// LEFT_TO_RIGHT is 2 here and 0 there, so a value can't be cast from one type to the other.
enum DWRITE_FLOW_DIRECTION {
    DWRITE_FLOW_DIRECTION_TOP_TO_BOTTOM = 0,
    DWRITE_FLOW_DIRECTION_BOTTOM_TO_TOP = 1,
    DWRITE_FLOW_DIRECTION_LEFT_TO_RIGHT = 2,
    DWRITE_FLOW_DIRECTION_RIGHT_TO_LEFT = 3,
};

// Leading and trailing follow the reading direction, not the screen: in right-to-left text the
// leading edge is the right one.
enum DWRITE_TEXT_ALIGNMENT {
    DWRITE_TEXT_ALIGNMENT_LEADING = 0,
    DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
    DWRITE_TEXT_ALIGNMENT_CENTER = 2,
    DWRITE_TEXT_ALIGNMENT_JUSTIFIED = 3,
};

// Near and far are measured along the flow direction, so near is the top edge when lines flow
// downwards. CENTER comes last, at 2, not between the two edges.
enum DWRITE_PARAGRAPH_ALIGNMENT {
    DWRITE_PARAGRAPH_ALIGNMENT_NEAR = 0,
    DWRITE_PARAGRAPH_ALIGNMENT_FAR = 1,
    DWRITE_PARAGRAPH_ALIGNMENT_CENTER = 2,
};

// Wrapping is the zero value and NO_WRAP is 1, so a Boolean that means "wrap" has the opposite
// sense when cast to this type.
enum DWRITE_WORD_WRAPPING {
    DWRITE_WORD_WRAPPING_WRAP = 0,
    DWRITE_WORD_WRAPPING_NO_WRAP = 1,
    DWRITE_WORD_WRAPPING_EMERGENCY_BREAK = 2,
    DWRITE_WORD_WRAPPING_WHOLE_WORD = 3,
    DWRITE_WORD_WRAPPING_CHARACTER = 4,
};

enum DWRITE_TRIMMING_GRANULARITY {
    DWRITE_TRIMMING_GRANULARITY_NONE = 0,
    DWRITE_TRIMMING_GRANULARITY_CHARACTER = 1,
    DWRITE_TRIMMING_GRANULARITY_WORD = 2,
};

enum DWRITE_LINE_SPACING_METHOD {
    DWRITE_LINE_SPACING_METHOD_DEFAULT = 0,
    DWRITE_LINE_SPACING_METHOD_UNIFORM = 1,
    DWRITE_LINE_SPACING_METHOD_PROPORTIONAL = 2,
};

// The break behaviour that an inline object reports for each of its sides. NEUTRAL leaves the
// decision to the neighbouring content.
enum DWRITE_BREAK_CONDITION {
    DWRITE_BREAK_CONDITION_NEUTRAL = 0,
    DWRITE_BREAK_CONDITION_CAN_BREAK = 1,
    DWRITE_BREAK_CONDITION_MAY_NOT_BREAK = 2,
    DWRITE_BREAK_CONDITION_MUST_BREAK = 3,
};

enum DWRITE_NUMBER_SUBSTITUTION_METHOD {
    DWRITE_NUMBER_SUBSTITUTION_METHOD_FROM_CULTURE = 0,
    DWRITE_NUMBER_SUBSTITUTION_METHOD_CONTEXTUAL = 1,
    DWRITE_NUMBER_SUBSTITUTION_METHOD_NONE = 2,
    DWRITE_NUMBER_SUBSTITUTION_METHOD_NATIONAL = 3,
    DWRITE_NUMBER_SUBSTITUTION_METHOD_TRADITIONAL = 4,
};

// --- Structures -----------------------------------------------------------------------

struct DWRITE_MATRIX {
    // Six floats in the order of D2D_MATRIX_3X2_F, but a distinct type. Points are row vectors: x'
    // = x * m11 + y * m21 + dx. With m11 = 2, m21 = 0 and dx = 10, the point (2, 3) gets x' = 14.
    FLOAT m11;
    FLOAT m12;
    FLOAT m21;
    FLOAT m22;
    FLOAT dx;
    FLOAT dy;
};

struct DWRITE_TEXT_RANGE {
    // Positions count UTF-16 code units, and the end is exclusive: start 3 with length 4 covers
    // positions 3 to 6. A very large length can stand for "to the end", and a 32-bit sum then
    // wraps: 3 + 0xFFFFFFFF gives 2.
    UINT32 startPosition;
    UINT32 length;
};

struct DWRITE_TRIMMING {
    DWRITE_TRIMMING_GRANULARITY granularity;
    // A character code at which trimming may resume showing text, with zero for none. A path
    // separator with a count of 1 keeps the last path component visible after the trimming sign.
    UINT32 delimiter;
    UINT32 delimiterCount;
};

struct DWRITE_TEXT_METRICS {
    // Relative to the layout box and dependent on alignment: text 60 wide, trailing-aligned in a
    // box of 100, has left = 40. Centred text 120 wide in that box overflows both sides, so left
    // is -10.
    FLOAT left;
    FLOAT top;
    // Leaves out whitespace at line ends; the next field includes it. Text that ends in spaces
    // therefore has two different widths.
    FLOAT width;
    FLOAT widthIncludingTrailingWhitespace;
    FLOAT height;
    // The box size given to the layout, not a measurement of the text, which may be smaller or may
    // overflow it.
    FLOAT layoutWidth;
    FLOAT layoutHeight;
    // Multiplied by lineCount, this bounds the number of rectangles that HitTestTextRange needs: 3
    // lines at depth 2 need at most 6.
    UINT32 maxBidiReorderingDepth;
    UINT32 lineCount;
};

struct DWRITE_LINE_METRICS {
    // The three counts nest instead of adding up. A line "ab", a space, CR and LF has length 5,
    // trailing whitespace 3 and newline 2.
    UINT32 length;
    UINT32 trailingWhitespaceLength;
    UINT32 newlineLength;
    FLOAT height;
    FLOAT baseline;
    BOOL isTrimmed;
};

struct DWRITE_CLUSTER_METRICS {
    FLOAT width;
    // Code units in the cluster, which can be more than one: a surrogate pair counts 2. Summing
    // these lengths turns a cluster index into a text position.
    UINT16 length;
    UINT16 canWrapLineAfter : 1;
    UINT16 isWhitespace : 1;
    UINT16 isNewline : 1;
    UINT16 isSoftHyphen : 1;
    UINT16 isRightToLeft : 1;
    // Fills the bit fields to 16 bits: five flags and 11 spare bits. A new flag has to take its
    // bit from here, or the structure grows and arrays from GetClusterMetrics no longer line up.
    UINT16 padding : 11;
};

struct DWRITE_OVERHANG_METRICS {
    // Distances by which the ink passes each edge of the layout box. Negative values mean the ink
    // stays inside: ink ending at 95 in a box 100 wide gives right = -5.
    FLOAT left;
    FLOAT top;
    FLOAT right;
    FLOAT bottom;
};

struct DWRITE_HIT_TEST_METRICS {
    UINT32 textPosition;
    UINT32 length;
    FLOAT left;
    FLOAT top;
    FLOAT width;
    FLOAT height;
    UINT32 bidiLevel;
    BOOL isText;
    BOOL isTrimmed;
};

struct DWRITE_INLINE_OBJECT_METRICS {
    FLOAT width;
    FLOAT height;
    // Measured down from the object's top. A height of 20 with a baseline of 15 puts 15 above the
    // line's baseline and 5 below it.
    FLOAT baseline;
    BOOL supportsSideways;
};

struct DWRITE_GLYPH_OFFSET {
    FLOAT advanceOffset;
    // Positive values move the glyph towards the ascender, against the downward y axis: 5 raises
    // upright horizontal text by 5.
    FLOAT ascenderOffset;
};

// Declared ahead of the other interfaces because the glyph run below holds a pointer to it.
struct IDWriteFontFace;

struct DWRITE_GLYPH_RUN {
    IDWriteFontFace* fontFace;
    FLOAT fontEmSize;
    UINT32 glyphCount;
    // The three arrays run in parallel, with glyphCount entries each. Advances and offsets may be
    // null, meaning the font's own advances and no offsets; the indices are required when there
    // are glyphs.
    UINT16 const* glyphIndices;
    FLOAT const* glyphAdvances;
    DWRITE_GLYPH_OFFSET const* glyphOffsets;
    BOOL isSideways;
    // An odd level means right-to-left and an even one left-to-right, so the direction is the
    // lowest bit.
    UINT32 bidiLevel;
};

struct DWRITE_GLYPH_RUN_DESCRIPTION {
    WCHAR const* localeName;
    // The length comes from stringLength; the text need not end in a null character.
    WCHAR const* string;
    UINT32 stringLength;
    // One entry per code unit, giving the first glyph of its cluster. Three letters drawn as one
    // ligature at glyph 0 map to 0, 0, 0.
    UINT16 const* clusterMap;
    UINT32 textPosition;
};

struct DWRITE_UNDERLINE {
    FLOAT width;
    FLOAT thickness;
    // The distance from the baseline, positive downwards, so an underline normally has a positive
    // offset and a strikethrough a negative one.
    FLOAT offset;
    FLOAT runHeight;
    DWRITE_READING_DIRECTION readingDirection;
    DWRITE_FLOW_DIRECTION flowDirection;
    WCHAR const* localeName;
    DWRITE_MEASURING_MODE measuringMode;
};

struct DWRITE_STRIKETHROUGH {
    FLOAT width;
    FLOAT thickness;
    FLOAT offset;
    DWRITE_READING_DIRECTION readingDirection;
    DWRITE_FLOW_DIRECTION flowDirection;
    WCHAR const* localeName;
    DWRITE_MEASURING_MODE measuringMode;
};

// --- Interfaces named by the ones below -----------------------------------------------

struct IDWriteFontFile;
// These names are enough to pass pointers around. Calling a method, even Release, or converting to
// IUnknown* needs the full definition of the interface.
struct IDWriteFontFileLoader;
struct IDWriteFontCollection;
struct IDWriteFontCollectionLoader;
struct IDWriteRenderingParams;
struct IDWriteTypography;
struct IDWriteGdiInterop;
struct IDWriteInlineObject;
struct IDWriteTextAnalyzer;
struct IDWriteNumberSubstitution;
struct IDWriteGlyphRunAnalysis;
struct IDWritePixelSnapping;
struct IDWriteTextRenderer;
// Named in advance because the factory's methods mention the format and the layout before either
// is defined.
struct IDWriteTextFormat;
struct IDWriteTextLayout;

// {B859EE5A-D838-4B5B-A2E8-1ADC7D93DB48}
DEFINE_GUID(IID_IDWriteFactory, 0xb859ee5a, 0xd838, 0x4b5b, 0xa2, 0xe8, 0x1a, 0xdc, 0x7d, 0x93,
            0xdb, 0x48);
// {9C906818-31D7-4FD3-A151-7C5E225DB55A}
DEFINE_GUID(IID_IDWriteTextFormat, 0x9c906818, 0x31d7, 0x4fd3, 0xa1, 0x51, 0x7c, 0x5e, 0x22, 0x5d,
            0xb5, 0x5a);
// {53737037-6D14-410B-9BFE-0B182BB70961}
DEFINE_GUID(IID_IDWriteTextLayout, 0x53737037, 0x6d14, 0x410b, 0x9b, 0xfe, 0x0b, 0x18, 0x2b, 0xb7,
            0x09, 0x61);
// {A84CEE02-3EEA-4EEE-A827-87C1A02A0FCC}
DEFINE_GUID(IID_IDWriteFontCollection, 0xa84cee02, 0x3eea, 0x4eee, 0xa8, 0x27, 0x87, 0xc1, 0xa0,
            0x2a, 0x0f, 0xcc);
// {8339FDE3-106F-47AB-8373-1C6295EB10B3}
DEFINE_GUID(IID_IDWriteInlineObject, 0x8339fde3, 0x106f, 0x47ab, 0x83, 0x73, 0x1c, 0x62, 0x95, 0xeb,
            0x10, 0xb3);
// {EAF3A2DA-ECF4-4D24-B644-B34F6842024B}
DEFINE_GUID(IID_IDWritePixelSnapping, 0xeaf3a2da, 0xecf4, 0x4d24, 0xb6, 0x44, 0xb3, 0x4f, 0x68,
            0x42, 0x02, 0x4b);
// {EF8A8135-5CC6-45FE-8825-C5A0724EB819}
DEFINE_GUID(IID_IDWriteTextRenderer, 0xef8a8135, 0x5cc6, 0x45fe, 0x88, 0x25, 0xc5, 0xa0, 0x72, 0x4e,
            0xb8, 0x19);
// {55F1112B-1DC2-4B3C-9541-F46894ED85B6}
DEFINE_GUID(IID_IDWriteTypography, 0x55f1112b, 0x1dc2, 0x4b3c, 0x95, 0x41, 0xf4, 0x68, 0x94, 0xed,
            0x85, 0xb6);
// {739D886A-CEF5-47DC-8769-1A8B41BEBBB0}
DEFINE_GUID(IID_IDWriteFontFile, 0x739d886a, 0xcef5, 0x47dc, 0x87, 0x69, 0x1a, 0x8b, 0x41, 0xbe,
            0xbb, 0xb0);
// {5F49804D-7024-4D43-BFA9-D25984F53849}
DEFINE_GUID(IID_IDWriteFontFace, 0x5f49804d, 0x7024, 0x4d43, 0xbf, 0xa9, 0xd2, 0x59, 0x84, 0xf5,
            0x38, 0x49);
// {2F0DA53A-2ADD-47CD-82EE-D9EC34688E75}
DEFINE_GUID(IID_IDWriteRenderingParams, 0x2f0da53a, 0x2add, 0x47cd, 0x82, 0xee, 0xd9, 0xec, 0x34,
            0x68, 0x8e, 0x75);

// --- IDWriteFactory -------------------------------------------------------------------

struct DECLSPEC_NOVTABLE IDWriteFactory : public IUnknown {
    // Takes the first slot after the three IUnknown methods. Callers reach methods by slot, so
    // inserting, removing or reordering one redirects calls to those after it.
    STDMETHOD(GetSystemFontCollection)
    (IDWriteFontCollection** fontCollection, BOOL checkForUpdates = FALSE) PURE;
    // The key is an opaque block of bytes that only the loader interprets, so its size is passed
    // with it. The loader has to be registered with this factory first.
    STDMETHOD(CreateCustomFontCollection)
    (IDWriteFontCollectionLoader* collectionLoader, void const* collectionKey,
     UINT32 collectionKeySize, IDWriteFontCollection** fontCollection) PURE;
    STDMETHOD(RegisterFontCollectionLoader)(IDWriteFontCollectionLoader* fontCollectionLoader) PURE;
    STDMETHOD(UnregisterFontCollectionLoader)
    (IDWriteFontCollectionLoader* fontCollectionLoader) PURE;
    // The write time may be null, in which case it is read from the file itself.
    STDMETHOD(CreateFontFileReference)
    (WCHAR const* filePath, struct _FILETIME const* lastWriteTime, IDWriteFontFile** fontFile) PURE;
    STDMETHOD(CreateCustomFontFileReference)
    (void const* fontFileReferenceKey, UINT32 fontFileReferenceKeySize,
     IDWriteFontFileLoader* fontFileLoader, IDWriteFontFile** fontFile) PURE;
    // A face can need several files, as a Type 1 font does with its metrics and outline files. The
    // face index counts from zero within a font collection file.
    STDMETHOD(CreateFontFace)
    (DWRITE_FONT_FACE_TYPE fontFaceType, UINT32 numberOfFiles, IDWriteFontFile* const* fontFiles,
     UINT32 faceIndex, DWRITE_FONT_SIMULATIONS fontFaceSimulationFlags,
     IDWriteFontFace** fontFace) PURE;
    STDMETHOD(CreateRenderingParams)(IDWriteRenderingParams** renderingParams) PURE;
    STDMETHOD(CreateMonitorRenderingParams)
    (HMONITOR__* monitor, IDWriteRenderingParams** renderingParams) PURE;
    STDMETHOD(CreateCustomRenderingParams)
    (FLOAT gamma, FLOAT enhancedContrast, FLOAT clearTypeLevel, DWRITE_PIXEL_GEOMETRY pixelGeometry,
     DWRITE_RENDERING_MODE renderingMode, IDWriteRenderingParams** renderingParams) PURE;
    STDMETHOD(RegisterFontFileLoader)(IDWriteFontFileLoader* fontFileLoader) PURE;
    STDMETHOD(UnregisterFontFileLoader)(IDWriteFontFileLoader* fontFileLoader) PURE;
    // A null collection selects the system fonts. The size is in device-independent pixels of 1/96
    // inch, not points: 12 points are 12 * 96 / 72 = 16.
    STDMETHOD(CreateTextFormat)
    (WCHAR const* fontFamilyName, IDWriteFontCollection* fontCollection,
     DWRITE_FONT_WEIGHT fontWeight, DWRITE_FONT_STYLE fontStyle, DWRITE_FONT_STRETCH fontStretch,
     FLOAT fontSize, WCHAR const* localeName, IDWriteTextFormat** textFormat) PURE;
    STDMETHOD(CreateTypography)(IDWriteTypography** typography) PURE;
    STDMETHOD(GetGdiInterop)(IDWriteGdiInterop** gdiInterop) PURE;
    // The length is explicit, so part of a larger buffer can be laid out without a terminator.
    STDMETHOD(CreateTextLayout)
    (WCHAR const* string, UINT32 stringLength, IDWriteTextFormat* textFormat, FLOAT maxWidth,
     FLOAT maxHeight, IDWriteTextLayout** textLayout) PURE;
    // Lays text out on whole pixels as GDI does, so it needs the scale: 120 DPI gives pixelsPerDip
    // = 120 / 96 = 1.25. A null transform means none.
    STDMETHOD(CreateGdiCompatibleTextLayout)
    (WCHAR const* string, UINT32 stringLength, IDWriteTextFormat* textFormat, FLOAT layoutWidth,
     FLOAT layoutHeight, FLOAT pixelsPerDip, DWRITE_MATRIX const* transform, BOOL useGdiNatural,
     IDWriteTextLayout** textLayout) PURE;
    STDMETHOD(CreateEllipsisTrimmingSign)
    (IDWriteTextFormat* textFormat, IDWriteInlineObject** trimmingSign) PURE;
    STDMETHOD(CreateTextAnalyzer)(IDWriteTextAnalyzer** textAnalyzer) PURE;
    STDMETHOD(CreateNumberSubstitution)
    (DWRITE_NUMBER_SUBSTITUTION_METHOD substitutionMethod, WCHAR const* localeName,
     BOOL ignoreUserOverride, IDWriteNumberSubstitution** numberSubstitution) PURE;
    STDMETHOD(CreateGlyphRunAnalysis)
    (DWRITE_GLYPH_RUN const* glyphRun, FLOAT pixelsPerDip, DWRITE_MATRIX const* transform,
     DWRITE_RENDERING_MODE renderingMode, DWRITE_MEASURING_MODE measuringMode,
     FLOAT baselineOriginX, FLOAT baselineOriginY, IDWriteGlyphRunAnalysis** glyphRunAnalysis) PURE;

protected:
    // Protected and not virtual: callers can't delete through the interface and must use Release,
    // and no destructor entries are added to the method table.
    ~IDWriteFactory() = default;
};

// --- IDWriteTextFormat ----------------------------------------------------------------

struct DECLSPEC_NOVTABLE IDWriteTextFormat : public IUnknown {
    STDMETHOD(SetTextAlignment)(DWRITE_TEXT_ALIGNMENT textAlignment) PURE;
    STDMETHOD(SetParagraphAlignment)(DWRITE_PARAGRAPH_ALIGNMENT paragraphAlignment) PURE;
    STDMETHOD(SetWordWrapping)(DWRITE_WORD_WRAPPING wordWrapping) PURE;
    STDMETHOD(SetReadingDirection)(DWRITE_READING_DIRECTION readingDirection) PURE;
    STDMETHOD(SetFlowDirection)(DWRITE_FLOW_DIRECTION flowDirection) PURE;
    STDMETHOD(SetIncrementalTabStop)(FLOAT incrementalTabStop) PURE;
    // The sign is drawn where text was cut. A null sign still allows trimming but shows nothing in
    // that place.
    STDMETHOD(SetTrimming)
    (DWRITE_TRIMMING const* trimmingOptions, IDWriteInlineObject* trimmingSign) PURE;
    // With uniform spacing both numbers are absolute distances, and a baseline of about 80% of the
    // spacing is usual: 16 for a spacing of 20.
    STDMETHOD(SetLineSpacing)
    (DWRITE_LINE_SPACING_METHOD lineSpacingMethod, FLOAT lineSpacing, FLOAT baseline) PURE;
    // The getters declared with STDMETHOD_ return the value itself and so can't report a failure;
    // those declared with STDMETHOD write through pointers and return an HRESULT.
    STDMETHOD_(DWRITE_TEXT_ALIGNMENT, GetTextAlignment)() PURE;
    STDMETHOD_(DWRITE_PARAGRAPH_ALIGNMENT, GetParagraphAlignment)() PURE;
    STDMETHOD_(DWRITE_WORD_WRAPPING, GetWordWrapping)() PURE;
    STDMETHOD_(DWRITE_READING_DIRECTION, GetReadingDirection)() PURE;
    STDMETHOD_(DWRITE_FLOW_DIRECTION, GetFlowDirection)() PURE;
    STDMETHOD_(FLOAT, GetIncrementalTabStop)() PURE;
    STDMETHOD(GetTrimming)
    (DWRITE_TRIMMING* trimmingOptions, IDWriteInlineObject** trimmingSign) PURE;
    STDMETHOD(GetLineSpacing)
    (DWRITE_LINE_SPACING_METHOD* lineSpacingMethod, FLOAT* lineSpacing, FLOAT* baseline) PURE;
    STDMETHOD(GetFontCollection)(IDWriteFontCollection** fontCollection) PURE;
    // Excludes the terminator, while nameSize in the next method includes it: "Arial" reports 5
    // and needs a buffer of 6.
    STDMETHOD_(UINT32, GetFontFamilyNameLength)() PURE;
    STDMETHOD(GetFontFamilyName)(WCHAR* fontFamilyName, UINT32 nameSize) PURE;
    STDMETHOD_(DWRITE_FONT_WEIGHT, GetFontWeight)() PURE;
    STDMETHOD_(DWRITE_FONT_STYLE, GetFontStyle)() PURE;
    STDMETHOD_(DWRITE_FONT_STRETCH, GetFontStretch)() PURE;
    STDMETHOD_(FLOAT, GetFontSize)() PURE;
    STDMETHOD_(UINT32, GetLocaleNameLength)() PURE;
    STDMETHOD(GetLocaleName)(WCHAR* localeName, UINT32 nameSize) PURE;

protected:
    ~IDWriteTextFormat() = default;
};

// --- IDWriteTextLayout ----------------------------------------------------------------

struct DECLSPEC_NOVTABLE IDWriteTextLayout : public IDWriteTextFormat {
    // Follows the inherited slots: 3 from IUnknown and 25 from IDWriteTextFormat, which puts it at
    // index 28. A method added to the base would move the whole layout interface.
    STDMETHOD(SetMaxWidth)(FLOAT maxWidth) PURE;
    STDMETHOD(SetMaxHeight)(FLOAT maxHeight) PURE;
    // The setters with a range change only those positions, so one layout can mix formats. Text
    // outside the range keeps what it had.
    STDMETHOD(SetFontCollection)
    (IDWriteFontCollection* fontCollection, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetFontFamilyName)(WCHAR const* fontFamilyName, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetFontWeight)(DWRITE_FONT_WEIGHT fontWeight, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetFontStyle)(DWRITE_FONT_STYLE fontStyle, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetFontStretch)(DWRITE_FONT_STRETCH fontStretch, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetFontSize)(FLOAT fontSize, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetUnderline)(BOOL hasUnderline, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetStrikethrough)(BOOL hasStrikethrough, DWRITE_TEXT_RANGE textRange) PURE;
    // The layout doesn't interpret this object. It hands it to the renderer with the text it
    // covers, and the renderer gives it a meaning, such as a brush.
    STDMETHOD(SetDrawingEffect)(IUnknown* drawingEffect, DWRITE_TEXT_RANGE textRange) PURE;
    // The object takes the place of the text in the range when drawn, but those positions still
    // count in the string.
    STDMETHOD(SetInlineObject)(IDWriteInlineObject* inlineObject, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetTypography)(IDWriteTypography* typography, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD(SetLocaleName)(WCHAR const* localeName, DWRITE_TEXT_RANGE textRange) PURE;
    STDMETHOD_(FLOAT, GetMaxWidth)() PURE;
    STDMETHOD_(FLOAT, GetMaxHeight)() PURE;
    // The optional range receives the stretch around the position that shares the same value. With
    // positions 3 to 6 set apart, a query at 4 returns start 3 and length 4, and a walk goes on at
    // 7.
    STDMETHOD(GetFontCollection)
    (UINT32 currentPosition, IDWriteFontCollection** fontCollection,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetFontFamilyNameLength)
    (UINT32 currentPosition, UINT32* nameLength, DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetFontFamilyName)
    (UINT32 currentPosition, WCHAR* fontFamilyName, UINT32 nameSize,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetFontWeight)
    (UINT32 currentPosition, DWRITE_FONT_WEIGHT* fontWeight,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetFontStyle)
    (UINT32 currentPosition, DWRITE_FONT_STYLE* fontStyle,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetFontStretch)
    (UINT32 currentPosition, DWRITE_FONT_STRETCH* fontStretch,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetFontSize)
    (UINT32 currentPosition, FLOAT* fontSize, DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetUnderline)
    (UINT32 currentPosition, BOOL* hasUnderline, DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetStrikethrough)
    (UINT32 currentPosition, BOOL* hasStrikethrough, DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetDrawingEffect)
    (UINT32 currentPosition, IUnknown** drawingEffect, DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetInlineObject)
    (UINT32 currentPosition, IDWriteInlineObject** inlineObject,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetTypography)
    (UINT32 currentPosition, IDWriteTypography** typography,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetLocaleNameLength)
    (UINT32 currentPosition, UINT32* nameLength, DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    STDMETHOD(GetLocaleName)
    (UINT32 currentPosition, WCHAR* localeName, UINT32 nameSize,
     DWRITE_TEXT_RANGE* textRange = NULL) PURE;
    // The context pointer goes unchanged to each renderer callback. The origin is the top left
    // corner of the layout box, not a baseline.
    STDMETHOD(Draw)
    (void* clientDrawingContext, IDWriteTextRenderer* renderer, FLOAT originX, FLOAT originY) PURE;
    // Can be called twice: first with a count of 0 to learn actualLineCount, which fails with an
    // insufficient-buffer error, then with an array of that size.
    STDMETHOD(GetLineMetrics)
    (DWRITE_LINE_METRICS* lineMetrics, UINT32 maxLineCount, UINT32* actualLineCount) PURE;
    STDMETHOD(GetMetrics)(DWRITE_TEXT_METRICS* textMetrics) PURE;
    STDMETHOD(GetOverhangMetrics)(DWRITE_OVERHANG_METRICS* overhangs) PURE;
    STDMETHOD(GetClusterMetrics)
    (DWRITE_CLUSTER_METRICS* clusterMetrics, UINT32 maxClusterCount,
     UINT32* actualClusterCount) PURE;
    // The narrowest width that avoids breaking inside a word, useful as a lower limit for
    // SetMaxWidth.
    STDMETHOD(DetermineMinWidth)(FLOAT* minWidth) PURE;
    // The point is relative to the layout box. A point outside still yields the nearest position,
    // with isInside false. A trailing hit puts the caret after the cluster: position 4 with length
    // 2 gives 6.
    STDMETHOD(HitTestPoint)
    (FLOAT pointX, FLOAT pointY, BOOL* isTrailingHit, BOOL* isInside,
     DWRITE_HIT_TEST_METRICS* hitTestMetrics) PURE;
    STDMETHOD(HitTestTextPosition)
    (UINT32 textPosition, BOOL isTrailingHit, FLOAT* pointX, FLOAT* pointY,
     DWRITE_HIT_TEST_METRICS* hitTestMetrics) PURE;
    // One range can give several rectangles, since it may cross lines or mix directions. The
    // origin is added to each, so the results can be used in the caller's coordinates.
    STDMETHOD(HitTestTextRange)
    (UINT32 textPosition, UINT32 textLength, FLOAT originX, FLOAT originY,
     DWRITE_HIT_TEST_METRICS* hitTestMetrics, UINT32 maxHitTestMetricsCount,
     UINT32* actualHitTestMetricsCount) PURE;

    // The text format's whole-text getters stay callable on a layout.
    using IDWriteTextFormat::GetFontCollection;
    using IDWriteTextFormat::GetFontFamilyName;
    using IDWriteTextFormat::GetFontFamilyNameLength;
    using IDWriteTextFormat::GetFontSize;
    using IDWriteTextFormat::GetFontStretch;
    using IDWriteTextFormat::GetFontStyle;
    using IDWriteTextFormat::GetFontWeight;
    using IDWriteTextFormat::GetLocaleName;
    using IDWriteTextFormat::GetLocaleNameLength;

protected:
    ~IDWriteTextLayout() = default;
};

// Each line specialises InterfaceTraits so that __uuidof finds the identifier. They must stand at
// namespace scope, after the identifiers they name.
DECLARE_INTERFACE_IID(IDWriteFactory, IID_IDWriteFactory);
DECLARE_INTERFACE_IID(IDWriteTextFormat, IID_IDWriteTextFormat);
DECLARE_INTERFACE_IID(IDWriteTextLayout, IID_IDWriteTextLayout);
// A forward declaration is enough from here on, as the trait uses the interface only as a template
// argument. An interface without such a line, such as IDWriteGdiInterop, makes __uuidof fail to
// compile.
DECLARE_INTERFACE_IID(IDWriteFontCollection, IID_IDWriteFontCollection);
DECLARE_INTERFACE_IID(IDWriteInlineObject, IID_IDWriteInlineObject);
DECLARE_INTERFACE_IID(IDWritePixelSnapping, IID_IDWritePixelSnapping);
DECLARE_INTERFACE_IID(IDWriteTextRenderer, IID_IDWriteTextRenderer);
DECLARE_INTERFACE_IID(IDWriteTypography, IID_IDWriteTypography);
DECLARE_INTERFACE_IID(IDWriteFontFile, IID_IDWriteFontFile);
DECLARE_INTERFACE_IID(IDWriteFontFace, IID_IDWriteFontFace);
DECLARE_INTERFACE_IID(IDWriteRenderingParams, IID_IDWriteRenderingParams);

// Creates a DirectWrite factory; `iid` is normally __uuidof(IDWriteFactory).
extern "C" HRESULT WINAPI DWriteCreateFactory(DWRITE_FACTORY_TYPE factoryType, REFIID iid,
                                              IUnknown** factory);
