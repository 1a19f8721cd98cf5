// Text conversion for the DirectWrite layer: DirectWrite speaks UTF-16 code units, Pango
// speaks UTF-8 bytes, and positions must be translated in both directions.
#include "dwrite/dwrite_private.h"

#include <algorithm>
#include <cstdio>

namespace platform::dwrite {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t kReplacement = 0xFFFD;
// Pango rejects zero bytes inside its text; DirectWrite allows embedded zeros and shows
// nothing for them. The word joiner is invisible, has no width and adds no break.
constexpr char32_t kZeroStandIn = 0x2060;

} // namespace

UINT32 Utf8Text::U16At(size_t byteOffset) const {
    if (byteOffset >= bytes.size())
        return u16Length;
    // The first character that starts at or after the offset; Pango only hands out offsets
    // of character starts, so this is normally an exact match.
    auto it =
        std::lower_bound(charStarts.begin(), charStarts.end(), static_cast<UINT32>(byteOffset));
    if (it == charStarts.end())
        return u16Length;
    return charU16[static_cast<size_t>(it - charStarts.begin())];
}

Utf8Text ToUtf8(const WCHAR* text, UINT32 length) {
    Utf8Text out;
    out.u16Length = length;
    out.bytes.reserve(length);
    out.charStarts.reserve(length);
    out.charU16.reserve(length);
    for (UINT32 i = 0; i < length;) {
        const UINT32 start = i;
        char32_t c = text[i++];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
            else
                c = kReplacement;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        } else if (c == 0) {
            c = kZeroStandIn;
        }
        out.charStarts.push_back(static_cast<UINT32>(out.bytes.size()));
        out.charU16.push_back(start);
        AppendUtf8(out.bytes, c);
    }
    return out;
}

std::string ToUtf8String(const WCHAR* text) {
    if (!text)
        return {};
    UINT32 length = 0;
    while (text[length])
        ++length;
    return ToUtf8(text, length).bytes;
}

std::string GuidString(REFIID iid) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0],
                  iid.Data4[1], iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5],
                  iid.Data4[6], iid.Data4[7]);
    return buffer;
}

HRESULT CopyName(const std::u16string& name, WCHAR* buffer, UINT32 size) {
    if (!buffer)
        return E_INVALIDARG;
    if (size < name.size() + 1) {
        if (size > 0)
            buffer[0] = 0;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    return S_OK;
}

bool IsValidFontWeight(DWRITE_FONT_WEIGHT weight) {
    return weight >= 1 && weight <= 999;
}
bool IsValidFontStyle(DWRITE_FONT_STYLE style) {
    return style >= DWRITE_FONT_STYLE_NORMAL && style <= DWRITE_FONT_STYLE_ITALIC;
}
bool IsValidFontStretch(DWRITE_FONT_STRETCH stretch) {
    return stretch >= DWRITE_FONT_STRETCH_ULTRA_CONDENSED &&
           stretch <= DWRITE_FONT_STRETCH_ULTRA_EXPANDED;
}

} // namespace platform::dwrite
