// Code-page conversion. The ANSI, OEM and thread code pages are all UTF-8 here, so every
// supported code page converts as CP_UTF8 does: invalid input becomes U+FFFD, one for each
// maximal ill-formed part (the substitution Unicode recommends), or fails with
// ERROR_NO_UNICODE_TRANSLATION when the caller asks for strictness. Neither function reads
// past the length it was given nor writes past the buffer size.
#include "win32/win32_private.h"

#include "common/seam.h"

#include <string>

using namespace platform;

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsUtf8CodePage(UINT cp) {
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_MACCP || cp == CP_THREAD_ACP || cp == CP_UTF8;
}

// Decodes one character at s[0..n). Returns the bytes it spans; `valid` tells whether they
// form a character (otherwise they are the maximal ill-formed part, at least one byte).
int DecodeUtf8(const unsigned char* s, int n, uint32_t& cp, bool& valid) {
    unsigned char b0 = s[0];
    valid = false;
    if (b0 < 0x80) {
        cp = b0;
        valid = true;
        return 1;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return 1;
    }
    int i = 1;
    for (; i <= need; ++i) {
        if (i >= n)
            return i;
        unsigned char b = s[i];
        if (b < lo || b > hi)
            return i;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    valid = true;
    return i;
}

int Utf8Length(uint32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

void EncodeUtf8(uint32_t cp, char* out) {
    int n = Utf8Length(cp);
    if (n == 1) {
        out[0] = static_cast<char>(cp);
        return;
    }
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int i = n - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<char>(lead[n] | cp);
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

int Convert(UINT CodePage, DWORD dwFlags, LPCSTR src, int cb, LPWSTR dst, int cch) {
    if (!IsUtf8CodePage(CodePage))
        return Fail(ERROR_INVALID_PARAMETER);
    const DWORD allowed = CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                              : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED | 0x2 | 0x4);
    if (dwFlags & ~allowed)
        return Fail(ERROR_INVALID_FLAGS);
    if (!src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst))
        return Fail(ERROR_INVALID_PARAMETER);
    int n = cb;
    if (cb == -1) {
        n = 0;
        while (src[n])
            ++n;
        ++n; // the terminating zero is converted too
    }
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    int out = 0;
    for (int i = 0; i < n;) {
        uint32_t cp;
        bool valid;
        i += DecodeUtf8(s + i, n - i, cp, valid);
        if (!valid) {
            if (dwFlags & MB_ERR_INVALID_CHARS)
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            cp = kReplacement;
        }
        int units = cp >= 0x10000 ? 2 : 1;
        if (cch > 0) {
            if (out + units > cch)
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            if (units == 2) {
                dst[out] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
                dst[out + 1] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                dst[out] = static_cast<WCHAR>(cp);
            }
        }
        out += units;
    }
    return out;
}

} // namespace

extern "C" {

UINT WINAPI GetACP() {
    return CP_UTF8;
}

// Journal: object = null; result = the count returned; values = CodePage, dwFlags,
// cbMultiByte, cchWideChar; text "src=<the bytes read, without a terminating zero>" (or
// "src=null"), and "dst=null" without an output buffer. A fault returns 0 and sets the
// last error from the injected value.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    seam::Entry entry("MultiByteToWideChar", nullptr);
    entry.Values({double(CodePage), double(dwFlags), double(cbMultiByte), double(cchWideChar)});
    int result;
    if (long hr = entry.Fault())
        result = Fail(platform::win32::LastErrorFromFault(hr));
    else
        result =
            Convert(CodePage, dwFlags, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar);
    if (entry.Journal()) {
        std::string text;
        if (!lpMultiByteStr) {
            text = "src=null";
        } else if (cbMultiByte == -1) {
            text = std::string("src=") + lpMultiByteStr;
        } else if (cbMultiByte > 0) {
            text = "src=" + std::string(lpMultiByteStr, static_cast<size_t>(cbMultiByte));
            while (!text.empty() && text.back() == 0 && text.size() > 4)
                text.pop_back();
        }
        if (!lpWideCharStr)
            text += " dst=null";
        entry.Note(text);
    }
    return entry.Return(result);
}

// For CP_UTF8, lpDefaultChar and lpUsedDefaultChar must be null, as on Win32. For the
// other code pages (UTF-8 here too) they are accepted: a lone surrogate then sets
// *lpUsedDefaultChar, and is written as U+FFFD like every replaced character.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
    if (!IsUtf8CodePage(CodePage))
        return Fail(ERROR_INVALID_PARAMETER);
    const DWORD allowed = CodePage == CP_UTF8
                              ? WC_ERR_INVALID_CHARS
                              : (WC_ERR_INVALID_CHARS | 0x10 | 0x20 | 0x40 | 0x200 | 0x400);
    if (dwFlags & ~allowed)
        return Fail(ERROR_INVALID_FLAGS);
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr))
        return Fail(ERROR_INVALID_PARAMETER);
    if (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))
        return Fail(ERROR_INVALID_PARAMETER);
    int n = cchWideChar;
    if (cchWideChar == -1) {
        n = 0;
        while (lpWideCharStr[n])
            ++n;
        ++n;
    }
    bool usedDefault = false;
    int out = 0;
    for (int i = 0; i < n;) {
        uint32_t cp = static_cast<uint16_t>(lpWideCharStr[i]);
        ++i;
        if (cp >= 0xD800 && cp <= 0xDBFF && i < n &&
            static_cast<uint16_t>(lpWideCharStr[i]) >= 0xDC00 &&
            static_cast<uint16_t>(lpWideCharStr[i]) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) +
                 (static_cast<uint16_t>(lpWideCharStr[i]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (dwFlags & WC_ERR_INVALID_CHARS)
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
            cp = kReplacement;
            usedDefault = true;
        }
        int len = Utf8Length(cp);
        if (cbMultiByte > 0) {
            if (out + len > cbMultiByte)
                return Fail(ERROR_INSUFFICIENT_BUFFER);
            EncodeUtf8(cp, lpMultiByteStr + out);
        }
        out += len;
    }
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    return out;
}

} // extern "C"
