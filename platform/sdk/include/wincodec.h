// The imaging component's factory interface. The factory is created through COM
// (CoCreateInstance of CLSID_WICImagingFactory2 or CLSID_WICImagingFactory); this layer's
// factory answers every method with E_NOTIMPL, since nothing here decodes or encodes images.
#pragma once

#include "objbase.h"
#include "unknwn.h"

// {CACAF262-9370-4615-A13B-9F5539DA4C0A}
DEFINE_GUID(CLSID_WICImagingFactory, 0xCACAF262, 0x9370, 0x4615, 0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA,
            0x4C, 0x0A);
// {317D06E8-5F24-433D-BDF7-79CE68D8ABC2}
DEFINE_GUID(CLSID_WICImagingFactory2, 0x317D06E8, 0x5F24, 0x433D, 0xBD, 0xF7, 0x79, 0xCE, 0x68,
            0xD8, 0xAB, 0xC2);
// {EC5EC8A9-C395-4314-9C77-54D7A935FF70}
DEFINE_GUID(IID_IWICImagingFactory, 0xEC5EC8A9, 0xC395, 0x4314, 0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35,
            0xFF, 0x70);

// Pixel formats, as GUIDs.
typedef GUID WICPixelFormatGUID;
// A reference, so a pixel format argument cannot be left out with a null, unlike the vendor
// pointers in the factory methods.
typedef const GUID& REFWICPixelFormatGUID;
// {6FDDC324-4E03-4BFE-B185-3D77768DC90F}
DEFINE_GUID(GUID_WICPixelFormat32bppBGRA, 0x6FDDC324, 0x4E03, 0x4BFE, 0xB1, 0x85, 0x3D, 0x77, 0x76,
            0x8D, 0xC9, 0x0F);
// {6FDDC324-4E03-4BFE-B185-3D77768DC910}
DEFINE_GUID(GUID_WICPixelFormat32bppPBGRA, 0x6FDDC324, 0x4E03, 0x4BFE, 0xB1, 0x85, 0x3D, 0x77, 0x76,
            0x8D, 0xC9, 0x10);

// The two values exclude each other: on demand is zero, so it is recognized by comparison and not
// by testing a bit.
typedef enum WICDecodeOptions {
    WICDecodeMetadataCacheOnDemand = 0x0,
    WICDecodeMetadataCacheOnLoad = 0x1,
} WICDecodeOptions;

typedef enum WICBitmapCreateCacheOption {
    WICBitmapNoCache = 0x0,
    WICBitmapCacheOnDemand = 0x1,
    WICBitmapCacheOnLoad = 0x2,
} WICBitmapCreateCacheOption;

// A premultiplied pixel has its colors already scaled by alpha, so half-transparent white is 128,
// 128, 128, 128 in 8-bit channels where straight alpha stores 255, 255, 255, 128. Choosing the
// wrong kind makes edges too dark or too bright.
typedef enum WICBitmapAlphaChannelOption {
    WICBitmapUseAlpha = 0x0,
    WICBitmapUsePremultipliedAlpha = 0x1,
    WICBitmapIgnoreAlpha = 0x2,
} WICBitmapAlphaChannelOption;

// Holds an origin and an extent, unlike RECT, which holds two corners. The RECT {10, 20, 110, 70}
// corresponds to X 10, Y 20, Width 100, Height 50, so the two cannot be cast into each other.
typedef struct WICRect {
    INT X;
    INT Y;
    INT Width;
    INT Height;
} WICRect;

// Interfaces that appear in the factory's methods; this layer makes none of them, so they
// stay incomplete.
struct IStream;
// With a forward declaration alone, pointers to these types can be passed and compared, but
// calling a method through one, or converting it to IUnknown, does not compile.
struct IEnumUnknown;
struct IWICBitmapSource;
struct IWICBitmap;
struct IWICBitmapDecoder;
struct IWICBitmapEncoder;
struct IWICBitmapFrameDecode;
struct IWICBitmapScaler;
struct IWICBitmapClipper;
struct IWICBitmapFlipRotator;
struct IWICComponentInfo;
struct IWICPalette;
struct IWICFormatConverter;
struct IWICStream;
struct IWICColorContext;
struct IWICColorTransform;
struct IWICFastMetadataEncoder;
struct IWICMetadataQueryReader;
struct IWICMetadataQueryWriter;

// The methods in their documented order, so that the table of virtual functions has the
// real layout.
struct IWICImagingFactory : public IUnknown {
    // The first slot after the three of IUnknown, whose template QueryInterface and non-virtual
    // destructor take none. Inserting, removing or swapping a method here shifts the slots after
    // it, and a caller built against the old order would then call the wrong function.
    virtual HRESULT STDMETHODCALLTYPE CreateDecoderFromFilename(LPCWSTR wzFilename,
                                                                const GUID* pguidVendor,
                                                                DWORD dwDesiredAccess,
                                                                WICDecodeOptions metadataOptions,
                                                                IWICBitmapDecoder** ppIDecoder) = 0;
    // Differs from the file name form in having no access argument, as the stream already fixes
    // how it may be read or written.
    virtual HRESULT STDMETHODCALLTYPE CreateDecoderFromStream(IStream* pIStream,
                                                              const GUID* pguidVendor,
                                                              WICDecodeOptions metadataOptions,
                                                              IWICBitmapDecoder** ppIDecoder) = 0;
    // The handle travels as a pointer-sized integer, so a HANDLE, being a void pointer, needs a
    // reinterpret_cast here.
    virtual HRESULT STDMETHODCALLTYPE CreateDecoderFromFileHandle(
        ULONG_PTR hFile, const GUID* pguidVendor, WICDecodeOptions metadataOptions,
        IWICBitmapDecoder** ppIDecoder) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateComponentInfo(REFCLSID clsidComponent,
                                                          IWICComponentInfo** ppIInfo) = 0;
    // The container format is a reference and must be given, while the vendor is a pointer, so
    // that a null can stand for no preference.
    virtual HRESULT STDMETHODCALLTYPE CreateDecoder(REFGUID guidContainerFormat,
                                                    const GUID* pguidVendor,
                                                    IWICBitmapDecoder** ppIDecoder) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateEncoder(REFGUID guidContainerFormat,
                                                    const GUID* pguidVendor,
                                                    IWICBitmapEncoder** ppIEncoder) = 0;
    // Like the other creation methods, this one hands its result back through a pointer to an
    // interface pointer. By COM's rules a returned object carries a reference that the caller
    // releases.
    virtual HRESULT STDMETHODCALLTYPE CreatePalette(IWICPalette** ppIPalette) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateFormatConverter(IWICFormatConverter** ppIFormatConverter) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapScaler(IWICBitmapScaler** ppIBitmapScaler) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapClipper(IWICBitmapClipper** ppIBitmapClipper) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateBitmapFlipRotator(IWICBitmapFlipRotator** ppIBitmapFlipRotator) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStream(IWICStream** ppIWICStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateColorContext(IWICColorContext** ppIWICColorContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateColorTransformer(IWICColorTransform** ppIWICColorTransform) = 0;
    // The size is in pixels. The cache option decides when the pixel storage is set up, and the
    // format is a GUID such as GUID_WICPixelFormat32bppPBGRA.
    virtual HRESULT STDMETHODCALLTYPE CreateBitmap(UINT uiWidth, UINT uiHeight,
                                                   REFWICPixelFormatGUID pixelFormat,
                                                   WICBitmapCreateCacheOption option,
                                                   IWICBitmap** ppIBitmap) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapFromSource(IWICBitmapSource* pIBitmapSource,
                                                             WICBitmapCreateCacheOption option,
                                                             IWICBitmap** ppIBitmap) = 0;
    // The region is an origin and a size in unsigned values, not a WICRect, so a negative
    // coordinate would turn into a very large one.
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapFromSourceRect(IWICBitmapSource* pIBitmapSource,
                                                                 UINT x, UINT y, UINT width,
                                                                 UINT height,
                                                                 IWICBitmap** ppIBitmap) = 0;
    // Stride is the number of bytes from one row to the next and the buffer size covers the rows
    // together. A 100 by 50 image at 32 bits per pixel needs a stride of at least 400 and, at that
    // stride, 20000 bytes.
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapFromMemory(UINT uiWidth, UINT uiHeight,
                                                             REFWICPixelFormatGUID pixelFormat,
                                                             UINT cbStride, UINT cbBufferSize,
                                                             BYTE* pbBuffer,
                                                             IWICBitmap** ppIBitmap) = 0;
    // The alpha option is needed because an HBITMAP does not record whether its fourth channel is
    // straight alpha, premultiplied alpha or unused.
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapFromHBITMAP(HBITMAP hBitmap, HPALETTE hPalette,
                                                              WICBitmapAlphaChannelOption options,
                                                              IWICBitmap** ppIBitmap) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBitmapFromHICON(HICON hIcon,
                                                            IWICBitmap** ppIBitmap) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateComponentEnumerator(DWORD componentTypes, DWORD options,
                                                                IEnumUnknown** ppIEnumUnknown) = 0;
    // This and the next method have names of their own instead of being overloads, and each fills
    // its own slot, so they must stay in this order.
    virtual HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromDecoder(
        IWICBitmapDecoder* pIDecoder, IWICFastMetadataEncoder** ppIFastEncoder) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateFastMetadataEncoderFromFrameDecode(
        IWICBitmapFrameDecode* pIFrameDecoder, IWICFastMetadataEncoder** ppIFastEncoder) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateQueryWriter(REFGUID guidMetadataFormat, const GUID* pguidVendor,
                      IWICMetadataQueryWriter** ppIQueryWriter) = 0;
    // The last slot, number 27 when QueryInterface is 0. An interface that extends the factory
    // gets its methods after this one by deriving from it.
    virtual HRESULT STDMETHODCALLTYPE
    CreateQueryWriterFromReader(IWICMetadataQueryReader* pIQueryReader, const GUID* pguidVendor,
                                IWICMetadataQueryWriter** ppIQueryWriter) = 0;
};
// Ties the identifier to the type, so that IID_PPV_ARGS and the typed QueryInterface can find it
// through InterfaceTraits.
DECLARE_INTERFACE_IID(IWICImagingFactory, IID_IWICImagingFactory);
