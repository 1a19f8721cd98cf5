// CString: a narrow string with deep-copy semantics. The characters live in one heap block
// behind a small header (length and capacity); every empty string without a buffer of its
// own points at one shared, never written, empty block.
#include "mfc_private.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Builds, edits, formats and searches strings through a pointer to the characters themselves, with
// the header found through GetData. Edits that need room go through Reserve, write the characters,
// then call SetLength, which records the length and puts the terminator back. Assign and Append
// carry the copying for the constructors and operators above them, while formatting and larger
// assignments fill a temporary and swap pointers, so the temporary's destructor frees the old
// block. Callers may also write directly between GetBuffer and ReleaseBuffer. Code that writes or
// frees must first rule out the shared empty block by comparing with NilChars.
struct NilBlock {
    int nDataLength;
    int nAllocLength;
    char chars[1];
};
// The header fields let GetLength read a length of 0 here without a special case. The block is
// static, so it must never reach free.
NilBlock g_nil = {0, 0, {'\0'}};

char* NilChars() {
    return g_nil.chars;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Storage.

// Makes the buffer this object's own with room for nLength characters and a terminating
// zero. With bKeep the characters are kept (up to the new capacity); the length is left
// as it was, or clipped to the capacity.
void CString::Reserve(int nLength, bool bKeep) {
    Data* pOld = GetData();
    const bool bNil = m_pszData == NilChars();
    // The shared block never passes this test, so even a request for 0 characters gives the string
    // a writable buffer of its own. GetBuffer relies on that.
    if (!bNil && pOld->nAllocLength >= nLength)
        return;
    int nAlloc = nLength;
    // The bound keeps one and a half times the old capacity within int. A full 15-character buffer
    // asked for 16 grows to 15 + 7 = 22; a request above the grown size is used as it is.
    if (!bNil && pOld->nAllocLength < INT_MAX / 2) {
        // Growth by half again keeps repeated appends linear.
        const int nGrown = pOld->nAllocLength + pOld->nAllocLength / 2;
        if (nGrown > nAlloc)
            nAlloc = nGrown;
    }
    if (nAlloc < 15)
        nAlloc = 15;
    // The extra byte is for the terminator, which nAllocLength does not count, so index
    // nAllocLength may still be written. A failed allocation throws before the old block is
    // touched, leaving the string as it was.
    Data* pNew = static_cast<Data*>(std::malloc(sizeof(Data) + static_cast<size_t>(nAlloc) + 1));
    if (pNew == NULL)
        throw std::bad_alloc();
    pNew->nAllocLength = nAlloc;
    pNew->nDataLength = 0;
    if (bKeep && !bNil) {
        pNew->nDataLength = pOld->nDataLength < nAlloc ? pOld->nDataLength : nAlloc;
        std::memcpy(pNew->chars(), m_pszData, static_cast<size_t>(pNew->nDataLength));
    }
    pNew->chars()[pNew->nDataLength] = '\0';
    // The old block is released after the copy above. Pointers into it that a caller still holds
    // are invalid from here on.
    if (!bNil)
        std::free(pOld);
    m_pszData = pNew->chars();
}

// Precondition: nLength lies between 0 and the capacity, which is not checked here. On the shared
// block the call does nothing, so callers that want a nonzero length must call Reserve first.
void CString::SetLength(int nLength) {
    if (m_pszData == NilChars())
        return;
    GetData()->nDataLength = nLength;
    m_pszData[nLength] = '\0';
}

void CString::Assign(LPCSTR pch, int nLength) {
    if (nLength <= 0) {
        // An empty assignment keeps an owned buffer and its capacity for reuse, unlike Empty,
        // which frees it.
        SetLength(0);
        return;
    }
    // The source may lie inside this string's own buffer: copy before releasing it.
    if (m_pszData != NilChars() && GetData()->nAllocLength >= nLength) {
        // Source and destination may overlap, as when TrimLeft passes a pointer further along the
        // same buffer, so memcpy would not do.
        std::memmove(m_pszData, pch, static_cast<size_t>(nLength));
        SetLength(nLength);
        return;
    }
    CString tmp;
    tmp.Reserve(nLength, false);
    std::memcpy(tmp.m_pszData, pch, static_cast<size_t>(nLength));
    tmp.SetLength(nLength);
    std::swap(m_pszData, tmp.m_pszData);
}

// ---------------------------------------------------------------------------------------
// Construction and assignment.

CString::CString() noexcept : m_pszData(NilChars()) {}

CString::CString(const CString& str) : m_pszData(NilChars()) {
    Assign(str.m_pszData, str.GetLength());
}

CString::CString(CString&& str) noexcept : m_pszData(str.m_pszData) {
    // The source must let go of the block, or both destructors would free it. It stays usable as
    // an empty string.
    str.m_pszData = NilChars();
}

// A null pointer, or a small integer cast to a pointer (a resource identifier, which this
// subset has no string table for), gives the empty string.
static bool IsRealString(LPCSTR psz) {
    // 0xFFFF is the largest value treated as an identifier; null falls in the same range.
    return reinterpret_cast<uintptr_t>(psz) > 0xFFFF;
}

CString::CString(LPCSTR psz) : m_pszData(NilChars()) {
    if (IsRealString(psz))
        Assign(psz, static_cast<int>(std::strlen(psz)));
}

CString::CString(LPCSTR pch, int nLength) : m_pszData(NilChars()) {
    if (pch != NULL && nLength > 0)
        Assign(pch, nLength);
}

CString::CString(char ch, int nRepeat) : m_pszData(NilChars()) {
    if (nRepeat > 0) {
        Reserve(nRepeat, false);
        std::memset(m_pszData, ch, static_cast<size_t>(nRepeat));
        SetLength(nRepeat);
    }
}

CString::~CString() {
    // The heap block begins at the header, so that address is freed and not m_pszData.
    if (m_pszData != NilChars())
        std::free(GetData());
}

CString& CString::operator=(const CString& str) {
    if (this != &str)
        Assign(str.m_pszData, str.GetLength());
    return *this;
}

CString& CString::operator=(CString&& str) noexcept {
    // The old characters move to the source and live until it is destroyed or changed. Swapping a
    // string with itself changes nothing.
    std::swap(m_pszData, str.m_pszData);
    return *this;
}

CString& CString::operator=(LPCSTR psz) {
    if (IsRealString(psz))
        Assign(psz, static_cast<int>(std::strlen(psz)));
    else
        SetLength(0);
    return *this;
}

CString& CString::operator=(char ch) {
    // A zero character is stored like any other: the length becomes 1, although the C string
    // functions see an empty string.
    Assign(&ch, 1);
    return *this;
}

// ---------------------------------------------------------------------------------------
// Appending.

void CString::Append(LPCSTR psz, int nLength) {
    if (psz == NULL || nLength <= 0)
        return;
    const int nOld = GetLength();
    // Tested by subtraction because nOld + nLength could itself overflow.
    if (nLength > INT_MAX - nOld)
        throw std::bad_alloc();
    // The source may be this string itself (s += s): remember where it lies.
    const bool bInside = psz >= m_pszData && psz <= m_pszData + nOld;
    const ptrdiff_t nOffset = psz - m_pszData;
    // This may free the block that psz points into, which is why the offset was taken beforehand
    // and is applied to the new block below.
    Reserve(nOld + nLength, true);
    if (bInside)
        psz = m_pszData + nOffset;
    std::memmove(m_pszData + nOld, psz, static_cast<size_t>(nLength));
    SetLength(nOld + nLength);
}

void CString::Append(LPCSTR psz) {
    if (IsRealString(psz))
        Append(psz, static_cast<int>(std::strlen(psz)));
}

void CString::AppendChar(char ch) {
    Append(&ch, 1);
}

CString& CString::operator+=(const CString& str) {
    Append(str.m_pszData, str.GetLength());
    return *this;
}

CString& CString::operator+=(LPCSTR psz) {
    Append(psz);
    return *this;
}

CString& CString::operator+=(char ch) {
    AppendChar(ch);
    return *this;
}

CString operator+(const CString& str1, const CString& str2) {
    CString s(str1);
    s += str2;
    return s;
}

CString operator+(const CString& str1, LPCSTR psz2) {
    CString s(str1);
    s += psz2;
    return s;
}

CString operator+(LPCSTR psz1, const CString& str2) {
    CString s(psz1);
    s += str2;
    return s;
}

CString operator+(const CString& str1, char ch2) {
    CString s(str1);
    s += ch2;
    return s;
}

CString operator+(char ch1, const CString& str2) {
    CString s(ch1);
    s += str2;
    return s;
}

// ---------------------------------------------------------------------------------------
// Formatting. The result is built in a new buffer, so that an argument may point into
// this string's own characters.

void CString::FormatV(LPCSTR pszFormat, va_list args) {
    // Starting from an empty temporary turns the append into a replacement. A null format, or one
    // that produces nothing or fails, therefore leaves this string empty.
    CString tmp;
    tmp.AppendFormatV(pszFormat, args);
    std::swap(m_pszData, tmp.m_pszData);
}

void CString::AppendFormatV(LPCSTR pszFormat, va_list args) {
    if (pszFormat == NULL)
        return;
    va_list measure;
    // The arguments are walked twice, once to measure and once to write, and a va_list cannot be
    // reused after vsnprintf has consumed it.
    va_copy(measure, args);
    const int nAdd = std::vsnprintf(NULL, 0, pszFormat, measure);
    va_end(measure);
    const int nOld = GetLength();
    // Zero means nothing to add and a negative result means the formatting failed; both leave the
    // string unchanged.
    if (nAdd <= 0)
        return;
    if (nAdd > INT_MAX - nOld)
        throw std::bad_alloc();
    CString tmp;
    tmp.Reserve(nOld + nAdd, false);
    std::memcpy(tmp.m_pszData, m_pszData, static_cast<size_t>(nOld));
    // The old block is still alive here, so arguments pointing into it can be read; it goes when
    // the temporary is destroyed after the swap. The size includes the terminator.
    std::vsnprintf(tmp.m_pszData + nOld, static_cast<size_t>(nAdd) + 1, pszFormat, args);
    tmp.SetLength(nOld + nAdd);
    std::swap(m_pszData, tmp.m_pszData);
}

void CString::Format(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------
// Access.

int CString::GetLength() const noexcept {
    return GetData()->nDataLength;
}

void CString::Empty() {
    if (m_pszData != NilChars())
        std::free(GetData());
    m_pszData = NilChars();
}

char CString::GetAt(int iChar) const {
    // Index GetLength() is allowed and reads the terminator, whereas SetAt excludes it so that the
    // terminator cannot be overwritten.
    ASSERT(iChar >= 0 && iChar <= GetLength());
    return m_pszData[iChar];
}

void CString::SetAt(int iChar, char ch) {
    ASSERT(iChar >= 0 && iChar < GetLength());
    if (iChar >= 0 && iChar < GetLength())
        m_pszData[iChar] = ch;
}

CString::PXSTR CString::GetBuffer() {
    return GetBuffer(GetLength());
}

CString::PXSTR CString::GetBuffer(int nMinBufferLength) {
    const int nLength = GetLength();
    // Asking for at least the current length means that a small or negative request never loses
    // characters. The pointer holds until the next call that reallocates or frees the buffer.
    Reserve(nMinBufferLength > nLength ? nMinBufferLength : nLength, true);
    return m_pszData;
}

CString::PXSTR CString::GetBufferSetLength(int nLength) {
    if (nLength < 0)
        nLength = 0;
    // Since GetBuffer always leaves an owned buffer, SetLength takes effect even on a string that
    // was empty. When the length grows, the added characters are unset until the caller writes
    // them.
    GetBuffer(nLength);
    SetLength(nLength);
    return m_pszData;
}

void CString::ReleaseBuffer(int nNewLength) {
    if (m_pszData == NilChars())
        return;
    const int nAlloc = GetData()->nAllocLength;
    // A negative length means measuring up to the first zero. The search stops at the capacity, so
    // a buffer filled to the brim without a terminator gets length nAlloc, and SetLength writes
    // the zero in the spare byte.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(strnlen(m_pszData, static_cast<size_t>(nAlloc)));
    if (nNewLength > nAlloc)
        nNewLength = nAlloc;
    SetLength(nNewLength);
}

void CString::Preallocate(int nLength) {
    Reserve(nLength, true);
}

// ---------------------------------------------------------------------------------------
// Comparison and search.

int CString::Compare(LPCSTR psz) const {
    return std::strcmp(m_pszData, IsRealString(psz) ? psz : "");
}

// Case is folded byte by byte, by the C library's current locale.
int CString::CompareNoCase(LPCSTR psz) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_pszData);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(IsRealString(psz) ? psz : "");
    for (;; ++a, ++b) {
        // Reading through unsigned char keeps bytes above 127 from reaching tolower as negative
        // values, which it does not accept.
        const int ca = std::tolower(*a);
        const int cb = std::tolower(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int CString::Find(char ch, int iStart) const {
    if (iStart < 0 || iStart >= GetLength())
        return -1;
    const char* p = std::strchr(m_pszData + iStart, ch);
    // strchr would match the terminator when asked for a zero character, so that case is reported
    // as not found.
    return p != NULL && ch != '\0' ? static_cast<int>(p - m_pszData) : -1;
}

int CString::Find(LPCSTR pszSub, int iStart) const {
    // A start equal to the length is accepted, unlike in the character search: an empty substring
    // is found there, so searching "abc" for "" from 3 gives 3.
    if (!IsRealString(pszSub) || iStart < 0 || iStart > GetLength())
        return -1;
    const char* p = std::strstr(m_pszData + iStart, pszSub);
    return p != NULL ? static_cast<int>(p - m_pszData) : -1;
}

int CString::ReverseFind(char ch) const {
    const char* p = std::strrchr(m_pszData, ch);
    return p != NULL && ch != '\0' ? static_cast<int>(p - m_pszData) : -1;
}

CString CString::Mid(int iFirst, int nCount) const {
    const int nLength = GetLength();
    if (iFirst < 0)
        iFirst = 0;
    if (iFirst > nLength)
        iFirst = nLength;
    if (nCount < 0)
        nCount = 0;
    // Comparing with the remainder avoids adding iFirst to nCount, which would overflow for the
    // INT_MAX passed by the one-argument form. For "hello", Mid(2, 10) has 3 characters left and
    // gives "llo".
    if (nCount > nLength - iFirst)
        nCount = nLength - iFirst;
    return CString(m_pszData + iFirst, nCount);
}

CString CString::Mid(int iFirst) const {
    return Mid(iFirst, INT_MAX);
}
CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const {
    const int nLength = GetLength();
    if (nCount < 0)
        nCount = 0;
    if (nCount > nLength)
        nCount = nLength;
    // Both bounds are already clamped, so the start stays inside the string: "hello" with a count
    // of 2 starts at 3 and gives "lo".
    return CString(m_pszData + nLength - nCount, nCount);
}

CString& CString::MakeUpper() {
    for (int i = 0; i < GetLength(); ++i)
        m_pszData[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_pszData[i])));
    return *this;
}

CString& CString::MakeLower() {
    for (int i = 0; i < GetLength(); ++i)
        m_pszData[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_pszData[i])));
    return *this;
}

CString& CString::TrimRight() {
    int n = GetLength();
    while (n > 0 && std::isspace(static_cast<unsigned char>(m_pszData[n - 1])))
        --n;
    SetLength(n);
    return *this;
}

CString& CString::TrimLeft() {
    int i = 0;
    while (i < GetLength() && std::isspace(static_cast<unsigned char>(m_pszData[i])))
        ++i;
    // The remainder fits the present buffer, so Assign shifts it down in place: "  ab" moves 2
    // characters from index 2. If all were blanks, the count is 0 and the string becomes empty.
    if (i > 0)
        Assign(m_pszData + i, GetLength() - i);
    return *this;
}

CString& CString::Trim() {
    // Cutting the tail first leaves fewer characters for TrimLeft to move.
    TrimRight();
    return TrimLeft();
}
