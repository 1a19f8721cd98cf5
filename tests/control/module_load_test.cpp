// Loading the library explicitly, as a host that does not link it does: the control's
// runtime class becomes findable by name while the library is loaded.
#include <afxwin.h>

#include <gtest/gtest.h>

namespace {

TEST(ModuleLoadTest, LoadingMakesTheRuntimeClassFindable) {
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));

    HINSTANCE hLibrary = AfxLoadLibrary(GDM_LIBRARY_PATH);
    ASSERT_NE(nullptr, hLibrary);
    CRuntimeClass* pClass = CRuntimeClass::FromName("CGlassDefectMap");
    ASSERT_NE(nullptr, pClass);
    EXPECT_STREQ("CGlassDefectMap", pClass->m_lpszClassName);
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWinApp)));
    // Not dynamically creatable: hosts construct it themselves.
    EXPECT_EQ(nullptr, pClass->CreateObject());

    EXPECT_TRUE(AfxFreeLibrary(hLibrary));
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("CGlassDefectMap"));
}

} // namespace
