// A factory and the control's text format for every DirectWrite test, with a leak check at
// teardown, and a small owning pointer for COM objects.
#pragma once

#include <dwrite.h>
#include <gtest/gtest.h>
#include <platform/testing.h>

#include <string>

namespace dwrite_test {

// Owns one reference; Release at scope end.
template <class T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    void Reset() {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T** Out() {
        Reset();
        return &m_p;
    }
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// DirectWrite's defaults, and the format the control's rulers use: Calibri, weight 400,
// normal style, stretch 5, 25 DIPs, "en-us".
class DWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_liveAtStart = platform::testing::LiveObjectCount();
        ASSERT_EQ(S_OK, DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                            reinterpret_cast<IUnknown**>(m_factory.Out())));
        *m_format.Out() = MakeFormat(u"Calibri", 25.0f);
        ASSERT_TRUE(m_format);
    }

    void TearDown() override {
        platform::testing::ClearFaults();
        platform::testing::StopJournal();
        // The last reference of each goes: layouts hold none on their format or factory.
        if (m_format) {
            EXPECT_EQ(0u, m_format.Detach()->Release());
        }
        if (m_factory) {
            EXPECT_EQ(0u, m_factory.Detach()->Release());
        }
        EXPECT_EQ(m_liveAtStart, platform::testing::LiveObjectCount())
            << "a DirectWrite object leaked";
    }

    IDWriteTextFormat* MakeFormat(const char16_t* family, float size) {
        IDWriteTextFormat* format = nullptr;
        HRESULT hr = m_factory->CreateTextFormat(
            family, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
            DWRITE_FONT_STRETCH_NORMAL, size, u"en-us", &format);
        EXPECT_EQ(S_OK, hr);
        return format;
    }

    IDWriteTextLayout* MakeLayout(const std::u16string& text, float maxWidth, float maxHeight,
                                  IDWriteTextFormat* format = nullptr) {
        IDWriteTextLayout* layout = nullptr;
        HRESULT hr = m_factory->CreateTextLayout(text.data(), static_cast<UINT32>(text.size()),
                                                 format ? format : m_format.get(), maxWidth,
                                                 maxHeight, &layout);
        EXPECT_EQ(S_OK, hr);
        return layout;
    }

    static DWRITE_TEXT_METRICS Metrics(IDWriteTextLayout* layout) {
        DWRITE_TEXT_METRICS m{};
        EXPECT_EQ(S_OK, layout->GetMetrics(&m));
        return m;
    }

    Ref<IDWriteFactory> m_factory;
    Ref<IDWriteTextFormat> m_format;
    long m_liveAtStart = 0;
};

} // namespace dwrite_test
