// The imaging factory. The control only needs one to exist; nothing here decodes, encodes
// or converts images, so every method reports E_NOTIMPL and leaves its output null.
#include <wincodec.h>

#include "com/com_private.h"
#include "common/com_object.h"

namespace platform::wic {

namespace {

// Supplies an imaging factory object that can be created and queried but makes nothing. Each
// creation method ignores its inputs and passes only its output pointer to NotImplemented, whose
// result goes straight back to the caller, so the class adds no state and its methods need no
// order of calls. They are all spelled out because the interface's methods are pure virtual: leave
// one out and the class becomes abstract, and the new in CreateImagingFactory no longer compiles.
// Creation runs from a class identifier registered at the end of the file through
// CreateImagingFactory to an instance.
class ImagingFactory final : public ComObject<IWICImagingFactory> {
public:
    ImagingFactory() : ComObject("IWICImagingFactory") {}

    // The file name is never opened, so a missing file and a valid image get the same answer.
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR, const GUID*, DWORD,
                                                        WICDecodeOptions,
                                                        IWICBitmapDecoder** pp) override {
        return NotImplemented(pp);
    }
    // The stream is neither read nor retained: its position and reference count are as the caller
    // left them.
    HRESULT STDMETHODCALLTYPE CreateDecoderFromStream(IStream*, const GUID*, WICDecodeOptions,
                                                      IWICBitmapDecoder** pp) override {
        return NotImplemented(pp);
    }
    // The handle is not used or closed, so it stays the caller's to close.
    HRESULT STDMETHODCALLTYPE CreateDecoderFromFileHandle(ULONG_PTR, const GUID*, WICDecodeOptions,
                                                          IWICBitmapDecoder** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateComponentInfo(REFCLSID, IWICComponentInfo** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID, const GUID*, IWICBitmapDecoder** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateEncoder(REFGUID, const GUID*, IWICBitmapEncoder** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreatePalette(IWICPalette** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateFormatConverter(IWICFormatConverter** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapScaler(IWICBitmapScaler** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapClipper(IWICBitmapClipper** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFlipRotator(IWICBitmapFlipRotator** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateStream(IWICStream** pp) override { return NotImplemented(pp); }
    HRESULT STDMETHODCALLTYPE CreateColorContext(IWICColorContext** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateColorTransformer(IWICColorTransform** pp) override {
        return NotImplemented(pp);
    }
    // Size and pixel format are not checked, so a 0 by 0 bitmap fails in the same way as a 16 by
    // 16 one.
    HRESULT STDMETHODCALLTYPE CreateBitmap(UINT, UINT, REFWICPixelFormatGUID,
                                           WICBitmapCreateCacheOption, IWICBitmap** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromSource(IWICBitmapSource*, WICBitmapCreateCacheOption,
                                                     IWICBitmap** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromSourceRect(IWICBitmapSource*, UINT, UINT, UINT, UINT,
                                                         IWICBitmap** pp) override {
        return NotImplemented(pp);
    }
    // The buffer is not read, so its stride and size are never compared with the height.
    HRESULT STDMETHODCALLTYPE CreateBitmapFromMemory(UINT, UINT, REFWICPixelFormatGUID, UINT, UINT,
                                                     BYTE*, IWICBitmap** pp) override {
        return NotImplemented(pp);
    }
    // The bitmap and palette handles remain the caller's; nothing is copied from them.
    HRESULT STDMETHODCALLTYPE CreateBitmapFromHBITMAP(HBITMAP, HPALETTE,
                                                      WICBitmapAlphaChannelOption,
                                                      IWICBitmap** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateBitmapFromHICON(HICON, IWICBitmap** pp) override {
        return NotImplemented(pp);
    }
    // The caller gets no enumerator at all, which differs from a successful call that gives an
    // empty one.
    HRESULT STDMETHODCALLTYPE CreateComponentEnumerator(DWORD, DWORD, IEnumUnknown** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromDecoder(
        IWICBitmapDecoder*, IWICFastMetadataEncoder** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromFrameDecode(
        IWICBitmapFrameDecode*, IWICFastMetadataEncoder** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateQueryWriter(REFGUID, const GUID*,
                                                IWICMetadataQueryWriter** pp) override {
        return NotImplemented(pp);
    }
    HRESULT STDMETHODCALLTYPE CreateQueryWriterFromReader(IWICMetadataQueryReader*, const GUID*,
                                                          IWICMetadataQueryWriter** pp) override {
        return NotImplemented(pp);
    }

protected:
    // IUnknown is not named here, while CreateImagingFactory accepts it explicitly; an interface
    // added to the class has to be added in both places.
    bool HasInterface(REFIID iid) const override { return iid == IID_IWICImagingFactory; }
};

// The interface is checked before the object is made, so that a creation shows in the
// journal as one "Create" and nothing else.
HRESULT CreateImagingFactory(REFIID iid, void** ppv) {
    // Asking for the second version's own interface ends here with E_NOINTERFACE, even when the
    // object is created through CLSID_WICImagingFactory2. The two accepted identifiers can share
    // one pointer, since IWICImagingFactory derives from IUnknown.
    if (iid != IID_IUnknown && iid != IID_IWICImagingFactory)
        return E_NOINTERFACE;
    *ppv = static_cast<IWICImagingFactory*>(new ImagingFactory);
    return S_OK;
}

// Both class identifiers make the same factory, as the second version of the factory
// answers the first version's interface.
const com::ClassRegistration g_factory2(CLSID_WICImagingFactory2, &CreateImagingFactory);
// Constructing these two objects during static initialization ties the identifiers to the
// function; no other code here refers to them by name.
const com::ClassRegistration g_factory(CLSID_WICImagingFactory, &CreateImagingFactory);

} // namespace

} // namespace platform::wic
