/*
 * Writes a frame to disk as a PNG through WIC or as a hand-built BMP, choosing by the extension of
 * the requested name. WriteImageFile checks the frame, has one of the two writers fill a ".part"
 * file, and then moves that file over the target. A writer reports failure by returning false with
 * a short reason in `error`, and WriteImageFile puts the path in front of it. The writers rely on
 * the frame check having been made, since they size their reads from the width, height and pixel
 * count without looking again.
 */
#include "image_file.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <vector>

namespace glassmap {
namespace {

// Accepts a pointer that is still NULL, so the cleanup in WritePng can release every interface
// however early its chain of calls stopped.
template <class T> void SafeRelease(T** pp) {
    if (*pp != NULL) {
        (*pp)->Release();
        *pp = NULL;
    }
}

// Folds only the ASCII letters A to Z, so "MAP.BMP" matches whatever the locale; a name shorter
// than four characters cannot match.
bool EndsWithBmp(const std::string& path) {
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".bmp";
}

// Converts from the ANSI code page, and returns an empty string when the conversion fails.
std::wstring Widen(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, NULL, 0);
    if (n <= 0)
        return std::wstring();
    // The length of -1 makes the count include the terminating null: "a.png" gives n = 6, and the
    // resize below trims the string back to 5 characters.
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The frame's pixels are 0xAARRGGBB words: in memory B, G, R, A, which is WIC's 32bppBGRA.
bool WritePng(const std::string& path, const Frame& frame, std::string& error) {
    const std::wstring widePath = Widen(path);
    if (widePath.empty()) {
        error = "cannot convert the file name";
        return false;
    }
    IWICImagingFactory* pFactory = NULL;
    IWICStream* pStream = NULL;
    IWICBitmapEncoder* pEncoder = NULL;
    IWICBitmapFrameEncode* pFrame = NULL;
    IPropertyBag2* pProperties = NULL;
    // Bytes per row and in total, four per pixel with no padding: 1920 x 1080 gives a stride of
    // 7680 and a size of 8294400.
    const UINT stride = static_cast<UINT>(frame.width) * 4;
    const UINT size = stride * static_cast<UINT>(frame.height);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;

    // `step` names the call about to be made. Each block runs only while `hr` is a success, so
    // after a failure both still describe the first call that failed.
    const char* step = "CoCreateInstance(CLSID_WICImagingFactory)";
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER,
                                    IID_PPV_ARGS(&pFactory));
    if (SUCCEEDED(hr)) {
        step = "CreateStream";
        hr = pFactory->CreateStream(&pStream);
    }
    if (SUCCEEDED(hr)) {
        step = "InitializeFromFilename";
        hr = pStream->InitializeFromFilename(widePath.c_str(), GENERIC_WRITE);
    }
    if (SUCCEEDED(hr)) {
        step = "CreateEncoder(PNG)";
        hr = pFactory->CreateEncoder(GUID_ContainerFormatPng, NULL, &pEncoder);
    }
    if (SUCCEEDED(hr)) {
        step = "IWICBitmapEncoder::Initialize";
        hr = pEncoder->Initialize(pStream, WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(hr)) {
        step = "CreateNewFrame";
        hr = pEncoder->CreateNewFrame(&pFrame, &pProperties);
    }
    if (SUCCEEDED(hr)) {
        step = "IWICBitmapFrameEncode::Initialize";
        hr = pFrame->Initialize(pProperties);
    }
    if (SUCCEEDED(hr)) {
        step = "SetSize";
        hr = pFrame->SetSize(static_cast<UINT>(frame.width), static_cast<UINT>(frame.height));
    }
    if (SUCCEEDED(hr)) {
        step = "SetPixelFormat";
        hr = pFrame->SetPixelFormat(&format);
        // The encoder may offer a nearest format instead; the pixels would then be misread.
        if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA))
            hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    }
    if (SUCCEEDED(hr)) {
        step = "WritePixels";
        hr = pFrame->WritePixels(
            static_cast<UINT>(frame.height), stride, size,
            reinterpret_cast<BYTE*>(const_cast<uint32_t*>(frame.pixels.data())));
    }
    // The frame has to be committed before the encoder, whose own commit finishes the file.
    if (SUCCEEDED(hr)) {
        step = "IWICBitmapFrameEncode::Commit";
        hr = pFrame->Commit();
    }
    if (SUCCEEDED(hr)) {
        step = "IWICBitmapEncoder::Commit";
        hr = pEncoder->Commit();
    }
    // Released on success and failure alike, in reverse order of creation. The stream keeps the
    // file open, so it must be gone before WriteImageFile renames or deletes the file.
    SafeRelease(&pProperties);
    SafeRelease(&pFrame);
    SafeRelease(&pEncoder);
    SafeRelease(&pStream);
    SafeRelease(&pFactory);
    if (FAILED(hr)) {
        error = std::string("the imaging component failed in ") + step + " (" + Hex(hr) + ")";
        return false;
    }
    return true;
}

// A 32-bit BMP with top-down rows: a file header, an information header, the pixels.
bool WriteBmp(const std::string& path, const Frame& frame, std::string& error) {
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    const DWORD pixelBytes = static_cast<DWORD>(frame.pixels.size() * 4);
    file.bfType = 0x4D42; // "BM"
    // The pixels follow the two headers directly, at offset 14 + 40 = 54; a 2 x 2 frame has 16
    // pixel bytes and a file size of 70.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + pixelBytes;
    info.biSize = sizeof(info);
    info.biWidth = frame.width;
    // A negative height marks the rows as top-down, the order in which the frame stores them.
    info.biHeight = -frame.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    info.biSizeImage = pixelBytes;

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == NULL) {
        error = "cannot open the file for writing";
        return false;
    }
    bool written =
        std::fwrite(&file, sizeof(file), 1, out) == 1 &&
        std::fwrite(&info, sizeof(info), 1, out) == 1 &&
        std::fwrite(frame.pixels.data(), 4, frame.pixels.size(), out) == frame.pixels.size();
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, because buffered bytes may reach the disk only here.
    written = std::fclose(out) == 0 && written;
    if (!written)
        error = "cannot write the file";
    return written;
}

} // namespace

bool WriteImageFile(const std::string& path, const Frame& frame, std::string& error) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() !=
            static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
        error = "no frame to write";
        return false;
    }
    const std::string temporary = path + ".part";
    // The format is chosen from `path`, because the temporary name ends in ".part" and would never
    // match ".bmp".
    const bool written =
        EndsWithBmp(path) ? WriteBmp(temporary, frame, error) : WritePng(temporary, frame, error);
    if (written && ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    if (written)
        error = "cannot rename the finished file into place";
    ::DeleteFileA(temporary.c_str());
    error = path + ": " + error;
    return false;
}

} // namespace glassmap
