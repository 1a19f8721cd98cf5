// Runtime classes: the records that DECLARE_DYNAMIC / DECLARE_DYNCREATE make, derivation,
// creation, and lookup by name across the host, MFC itself and an extension library
// linked at build time.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <memory>

#include "base_wnd_dll.h"

namespace {

// DECLARE_DYNCREATE gives the record a creator function, which needs a default constructor.
// CTestCircle below uses DECLARE_DYNAMIC and has no creator, so the pair covers both kinds.
class CTestShape : public CObject {
    DECLARE_DYNCREATE(CTestShape)
};
IMPLEMENT_DYNCREATE(CTestShape, CObject)

class CTestCircle : public CTestShape {
    DECLARE_DYNAMIC(CTestCircle)
};
IMPLEMENT_DYNAMIC(CTestCircle, CTestShape)

bool ListHolds(CRuntimeClass* pHead, const CRuntimeClass* pClass) {
    // Compares record addresses, not names, so a class of the same name from another module would
    // not match. An empty list gives false.
    for (CRuntimeClass* p = pHead; p != NULL; p = p->m_pNextClass) {
        if (p == pClass)
            return true;
    }
    return false;
}

TEST(RuntimeClass, RecordsHoldNameSchemaCreatorAndBase) {
    const CRuntimeClass* rc = RUNTIME_CLASS(CTestCircle);
    // The macro pastes the class name into the name of the static record, and RUNTIME_CLASS must
    // yield the address of that same object.
    EXPECT_EQ(&CTestCircle::classCTestCircle, rc);
    EXPECT_STREQ("CTestCircle", rc->m_lpszClassName);
    EXPECT_EQ(static_cast<int>(sizeof(CTestCircle)), rc->m_nObjectSize);
    // 0xFFFF is the schema of a class that is not declared with DECLARE_SERIAL.
    EXPECT_EQ(0xFFFFu, rc->m_wSchema);
    EXPECT_EQ(nullptr, rc->m_pfnCreateObject);
    // A fatal check, since the next line calls through this pointer.
    ASSERT_NE(nullptr, rc->m_pfnGetBaseClass);
    EXPECT_EQ(RUNTIME_CLASS(CTestShape), rc->m_pfnGetBaseClass());
    EXPECT_NE(nullptr, RUNTIME_CLASS(CTestShape)->m_pfnCreateObject);

    CTestCircle circle;
    EXPECT_EQ(rc, circle.GetRuntimeClass());
    const CObject& asObject = circle;
    // GetRuntimeClass is virtual, so a call through a CObject reference must still give the record
    // of the actual class.
    EXPECT_EQ(rc, asObject.GetRuntimeClass());
}

// Derivation runs one way and includes the class itself: a circle is a shape, but a shape is not a
// circle. A NULL base matches no class and gives FALSE.
TEST(RuntimeClass, IsDerivedFromFollowsTheBaseChain) {
    static const struct {
        const CRuntimeClass* cls;
        const CRuntimeClass* base;
        BOOL expected;
    } cases[] = {
        {RUNTIME_CLASS(CTestCircle), RUNTIME_CLASS(CTestCircle), TRUE},
        {RUNTIME_CLASS(CTestCircle), RUNTIME_CLASS(CTestShape), TRUE},
        {RUNTIME_CLASS(CTestCircle), RUNTIME_CLASS(CObject), TRUE},
        {RUNTIME_CLASS(CTestShape), RUNTIME_CLASS(CTestCircle), FALSE},
        {RUNTIME_CLASS(CTestCircle), RUNTIME_CLASS(CWnd), FALSE},
        {RUNTIME_CLASS(CWnd), RUNTIME_CLASS(CCmdTarget), TRUE},
        {RUNTIME_CLASS(CObject), RUNTIME_CLASS(CWnd), FALSE},
        // A class of another shared library derives from CWnd of the MFC library.
        {RUNTIME_CLASS(CBaseLibWnd), RUNTIME_CLASS(CWnd), TRUE},
        {RUNTIME_CLASS(CBaseLibWnd), RUNTIME_CLASS(CObject), TRUE},
        {RUNTIME_CLASS(CWnd), RUNTIME_CLASS(CBaseLibWnd), FALSE},
        {RUNTIME_CLASS(CWnd), NULL, FALSE},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // Every row needs a class whose record exists, because its name is read here. Only the
        // base may be NULL.
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].cls->m_lpszClassName);
        EXPECT_EQ(cases[i].expected, cases[i].cls->IsDerivedFrom(cases[i].base));
    }

    CTestCircle circle;
    EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CTestShape)));
    EXPECT_FALSE(circle.IsKindOf(RUNTIME_CLASS(CWnd)));
    // No window is created. IsKindOf needs only the C++ object and its record.
    CBaseLibWnd wnd;
    EXPECT_TRUE(wnd.IsKindOf(RUNTIME_CLASS(CWnd)));
}

// Compares record addresses, so a lookup must return the very record that RUNTIME_CLASS names,
// whichever module holds it.
TEST(RuntimeClass, FromNameFindsClassesOfEveryModule) {
    static const struct {
        const char* name;
        const CRuntimeClass* expected;
    } cases[] = {
        {"CObject", RUNTIME_CLASS(CObject)},
        {"CWnd", RUNTIME_CLASS(CWnd)},
        {"CCmdTarget", RUNTIME_CLASS(CCmdTarget)},
        {"CWinApp", RUNTIME_CLASS(CWinApp)},
        {"CTestShape", RUNTIME_CLASS(CTestShape)},
        {"CTestCircle", RUNTIME_CLASS(CTestCircle)},
        {"CBaseLibWnd", RUNTIME_CLASS(CBaseLibWnd)},
        {"cwnd", NULL}, // names compare exactly
        {"CNoSuchClass", NULL},
        {"", NULL},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": \"" << cases[i].name << "\"");
        EXPECT_EQ(cases[i].expected, CRuntimeClass::FromName(cases[i].name));
    }
    // A null name is answered like an unknown one, with null.
    EXPECT_EQ(nullptr, CRuntimeClass::FromName(NULL));
}

TEST(RuntimeClass, CreateObjectMakesOnlyCreatableClasses) {
    // CreateObject returns an object on the heap that the caller owns, so the unique_ptr deletes
    // it, also when a check fails.
    std::unique_ptr<CObject> shape(CRuntimeClass::CreateObject("CTestShape"));
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(RUNTIME_CLASS(CTestShape), shape->GetRuntimeClass());

    // This makes the C++ object only; no window handle comes into being.
    std::unique_ptr<CObject> wnd(RUNTIME_CLASS(CWnd)->CreateObject());
    ASSERT_NE(nullptr, wnd);
    EXPECT_TRUE(wnd->IsKindOf(RUNTIME_CLASS(CWnd)));

    // A record without a creator function gives null, and so does a name that no module knows.
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CTestCircle)->CreateObject());
    EXPECT_EQ(nullptr, CRuntimeClass::CreateObject("CNoSuchClass"));
}

// The library linked at build time went through the extension-library path: its class is
// in its CDynLinkLibrary's list, not mixed into the host's own list, and the host's list
// came back whole after the raw entry hook had set it aside.
TEST(RuntimeClass, BuildTimeLinkedLibraryKeepsItsClassesInItsOwnList) {
    AFX_MODULE_STATE* pState = AfxGetModuleState();
    // CWnd and the test's own classes share the module state's main list, while CBaseLibWnd must
    // be absent from it.
    EXPECT_TRUE(ListHolds(pState->m_classList, RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(ListHolds(pState->m_classList, RUNTIME_CLASS(CTestShape)));
    EXPECT_FALSE(ListHolds(pState->m_classList, RUNTIME_CLASS(CBaseLibWnd)));

    // Counts how many libraries in the chain list the class. The loop does not stop at the first
    // match, so a class registered twice would give 2 and fail.
    int owners = 0;
    for (CDynLinkLibrary* pDLL = pState->m_libraryList; pDLL != NULL; pDLL = pDLL->m_pNextDLL) {
        if (ListHolds(pDLL->m_classList, RUNTIME_CLASS(CBaseLibWnd))) {
            ++owners;
            EXPECT_NE(nullptr, pDLL->m_hModule);
            // The library's resources come from its own module, so both handles are the same.
            EXPECT_EQ(pDLL->m_hModule, pDLL->m_hResource);
            // Finding CWnd here would mean that classes already registered by others had been
            // taken into this library's list.
            EXPECT_FALSE(ListHolds(pDLL->m_classList, RUNTIME_CLASS(CWnd)));
        }
    }
    EXPECT_EQ(1, owners);
}

} // namespace
