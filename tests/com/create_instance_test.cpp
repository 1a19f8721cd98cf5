// CoCreateInstance over the class registry, and the imaging factory it makes: errors as
// COM reports them, reference counts, and no object left alive at teardown.
#include <objbase.h>
#include <wincodec.h>

#include <platform/testing.h>

#include <gtest/gtest.h>

namespace pt = platform::testing;

namespace {

// {12345678-0000-0000-0000-000000000001}: registered nowhere.
DEFINE_GUID(kUnknownGuid, 0x12345678, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);

// Puts each test inside an apartment and checks afterwards that its objects are gone and its
// initialisation is balanced. Tests using it must release every reference they obtain.
class CreateInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A baseline taken before the test creates anything, so TearDown measures only what this
        // test left behind.
        m_liveAtStart = pt::LiveObjectCount();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // This also runs after a failed ASSERT in a test body, so faults and journalling do not carry
    // over into the next test.
    void TearDown() override {
        CoUninitialize();
        pt::ClearFaults();
        pt::StopJournal();
        EXPECT_EQ(pt::LiveObjectCount(), m_liveAtStart) << "an object leaked";
        EXPECT_EQ(pt::ComInitCount(), 0);
    }
    long m_liveAtStart = 0;
};

TEST_F(CreateInstanceTest, BothFactoryClassesMakeAnImagingFactory) {
    for (const CLSID* clsid : {&CLSID_WICImagingFactory2, &CLSID_WICImagingFactory}) {
        IWICImagingFactory* factory = nullptr;
        ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory)),
                  S_OK);
        ASSERT_NE(factory, nullptr);
        // Counting by interface name shows that each pass makes exactly one factory, and that its
        // single reference is the caller's.
        EXPECT_EQ(pt::LiveObjectCount("IWICImagingFactory"), 1);
        EXPECT_EQ(factory->Release(), 0u);
        EXPECT_EQ(pt::LiveObjectCount("IWICImagingFactory"), 0);
    }
}

TEST_F(CreateInstanceTest, ErrorsLeaveTheOutputNull) {
    int outer = 0;
    // Each row changes one argument of a call that would otherwise succeed, so the expected error
    // can be traced to that argument alone.
    static const struct {
        const char* what;
        const CLSID* clsid;
        IUnknown* outer;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"unknown class", &kUnknownGuid, nullptr, CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory,
         REGDB_E_CLASSNOTREG},
        {"unknown interface", &CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
         &kUnknownGuid, E_NOINTERFACE},
        {"aggregation", &CLSID_WICImagingFactory2, reinterpret_cast<IUnknown*>(&outer),
         CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory, CLASS_E_NOAGGREGATION},
        {"no in-process context", &CLSID_WICImagingFactory2, nullptr, CLSCTX_LOCAL_SERVER,
         &IID_IWICImagingFactory, REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a non-null address makes the null check below prove that the failing call
        // wrote to the output.
        void* out = &outer;
        EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    // With no output pointer there is nothing to null, so this case stands outside the table and
    // checks just the error.
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, nullptr),
              E_POINTER);
}

// A plain TEST, because the fixture would enter an apartment first and the error could not occur.
TEST(CreateInstanceWithoutApartment, FailsWithNotInitialized) {
    ASSERT_EQ(pt::ComInitCount(), 0);
    // The value 1 is only a non-null marker to be overwritten; it must never be dereferenced.
    IWICImagingFactory* factory = reinterpret_cast<IWICImagingFactory*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(factory, nullptr);
}

// Three pointers share one object. Creation gives count 1, the two QueryInterface calls make it 3,
// and AddRef makes it 4. The releases then bring it down to 0, so every returned number depends on
// the calls before it.
TEST_F(CreateInstanceTest, ReferenceCountsAndIdentity) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              S_OK);
    IWICImagingFactory* factory = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_PPV_ARGS(&factory)), S_OK);
    IUnknown* again = nullptr;
    // This form takes the interface id from the pointer's type, here IUnknown.
    ASSERT_EQ(factory->QueryInterface(&again), S_OK);
    EXPECT_EQ(again, unknown) << "IUnknown gives one identity";
    EXPECT_EQ(factory->AddRef(), 4u);
    EXPECT_EQ(factory->Release(), 3u);
    void* none = &again;
    // A failed query adds no reference, which is why the next Release returns 2, down from 3.
    EXPECT_EQ(factory->QueryInterface(kUnknownGuid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(again->Release(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    // The reference held through unknown alone keeps the factory alive.
    EXPECT_EQ(pt::LiveObjectCount("IWICImagingFactory"), 1);
    EXPECT_EQ(unknown->Release(), 0u);
}

// Nothing decodes or encodes here: the methods answer E_NOTIMPL and null their output.
TEST_F(CreateInstanceTest, FactoryMethodsAreNotImplemented) {
    IWICImagingFactory* factory = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&factory)),
              S_OK);
    // A non-null marker again, so that the null check shows the unimplemented method cleared its
    // output.
    IWICBitmap* bitmap = reinterpret_cast<IWICBitmap*>(1);
    EXPECT_EQ(
        factory->CreateBitmap(4, 4, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &bitmap),
        E_NOTIMPL);
    EXPECT_EQ(bitmap, nullptr);
    IWICFormatConverter* converter = reinterpret_cast<IWICFormatConverter*>(1);
    EXPECT_EQ(factory->CreateFormatConverter(&converter), E_NOTIMPL);
    EXPECT_EQ(converter, nullptr);
    // Without this release the leak check in TearDown would fail.
    factory->Release();
}

TEST_F(CreateInstanceTest, JournalAndFaults) {
    pt::StartJournal();
    // Only the first creation fails; the identical second call goes through.
    pt::FailCall("CoCreateInstance", 1, E_OUTOFMEMORY);
    IWICImagingFactory* factory = reinterpret_cast<IWICImagingFactory*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)),
              E_OUTOFMEMORY);
    // An injected failure obeys the same rule as a real one: the output is nulled.
    EXPECT_EQ(factory, nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->Release();
    pt::StopJournal();
    std::vector<std::string> ops = pt::JournalOps();
    // The failed call leaves one entry and no Create. In the successful one Create comes first,
    // because the call is journalled after the object it made.
    EXPECT_EQ(ops, (std::vector<std::string>{"CoCreateInstance", "Create", "CoCreateInstance",
                                             "Release"}));
    std::vector<pt::Call> calls = pt::Journal();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].result, E_OUTOFMEMORY);
    // Index 2 is the successful call, after the failed call and Create. Its context flag is kept
    // as a number, while the ids and pointers go into the text.
    EXPECT_EQ(calls[2].values, (std::vector<double>{CLSCTX_INPROC_SERVER}));
    EXPECT_EQ(
        calls[2].text,
        "clsid={317D06E8-5F24-433D-BDF7-79CE68D8ABC2} iid={EC5EC8A9-C395-4314-9C77-54D7A935FF70} "
        "outer=null ppv=set");
    EXPECT_EQ(calls[3].result, 0);
}

} // namespace
