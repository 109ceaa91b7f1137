/*
 * Checks the runtime class information, dumping and exception messages of the CObject family. A
 * small hierarchy, declared and implemented with the dynamic macros, gives the tests a base chain
 * to walk, a sibling branch that must not match, and a class that has no description of its own.
 * CTestException supplies a fixed text, which the exception tests then read back through
 * GetErrorMessage, what() and ReportError.
 */
#include <afx/core/CObject.h>
#include <afx/core/MessageBox.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
// The second argument becomes m_pBaseClass, the link IsKindOf climbs, so it has to name the real
// base class.
IMPLEMENT_DYNAMIC(CShape, CObject)

class CSquare : public CShape {
    DECLARE_DYNAMIC(CSquare)
};
IMPLEMENT_DYNAMIC(CSquare, CShape)

class CSound : public CObject {
    DECLARE_DYNAMIC(CSound)
};
IMPLEMENT_DYNAMIC(CSound, CObject)

// A class without DECLARE_DYNAMIC answers with its nearest described base.
class CPlainSquare : public CSquare {};

// Overrides only GetMessageText; the tests below see that one text come out of each way of reading
// the message.
class CTestException : public CException {
    DECLARE_DYNAMIC(CTestException)
public:
    explicit CTestException(CString text) : m_strText(std::move(text)) {}
    CString GetMessageText() const override { return m_strText; }

private:
    CString m_strText;
};
IMPLEMENT_DYNAMIC(CTestException, CException)

TEST(CRuntimeClass, IsKindOfFollowsTheBaseChain)
{
    const CShape shape;
    const CSquare square;
    const CSound sound;
    const CPlainSquare plain;
    const CTestException error("x");

    struct Case {
        const CObject* object;
        const CRuntimeClass* cls;
        bool bKind;
    };
    const Case cases[] = {
        {&shape, RUNTIME_CLASS(CObject), true},
        {&shape, RUNTIME_CLASS(CShape), true},
        {&shape, RUNTIME_CLASS(CSquare), false},
        {&square, RUNTIME_CLASS(CShape), true},
        {&square, RUNTIME_CLASS(CSquare), true},
        {&square, RUNTIME_CLASS(CSound), false},
        {&sound, RUNTIME_CLASS(CShape), false},
        {&plain, RUNTIME_CLASS(CSquare), true},
        {&error, RUNTIME_CLASS(CException), true},
        {&error, RUNTIME_CLASS(CObject), true},
        {&error, RUNTIME_CLASS(CShape), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object->GetRuntimeClass()->m_lpszClassName << " kind of "
                                        << c.cls->m_lpszClassName);
        EXPECT_EQ(c.object->IsKindOf(c.cls), c.bKind ? TRUE : FALSE);
    }
}

TEST(CRuntimeClass, DescribesTheClass)
{
    const CSquare square;
    // Asked through a base reference, so the answer must come from the object's own class and not
    // from the reference's type.
    const CObject& asObject = square;
    const CRuntimeClass* cls = asObject.GetRuntimeClass();
    EXPECT_EQ(cls, RUNTIME_CLASS(CSquare));
    EXPECT_STREQ(cls->m_lpszClassName, "CSquare");
    EXPECT_EQ(cls->m_nObjectSize, static_cast<int>(sizeof(CSquare)));
    EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(CShape));
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
    // CObject ends the chain; the null base is where a climb stops.
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
    EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(RUNTIME_CLASS(CObject)->IsDerivedFrom(cls));
}

TEST(CObject, DumpNamesTheClass)
{
    std::ostringstream out;
    CDumpContext dc(&out);
    const CSquare square;
    square.Dump(dc);
    // Only the start is compared, since the address after 0x differs from run to run.
    EXPECT_EQ(out.str().rfind("a CSquare at 0x", 0), 0u) << out.str();
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(CException, MessageIsCutOnWholeCharacters)
{
    const CTestException error("提示信息");  // 4 characters, 3 bytes each
    struct Case {
        UINT nMax;
        const char* text;
    };
    // nMax counts the terminating zero. With 13, all 12 bytes fit; with 12, only 11 are left, so
    // the fourth character is dropped whole and 9 bytes remain. With 3, two bytes cannot hold even
    // one character, giving an empty string.
    const Case cases[] = {{64, "提示信息"}, {13, "提示信息"}, {12, "提示信"}, {7, "提示"}, {4, "提"}, {3, ""}, {1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMax);
        char buf[64];
        // Filled with a non-zero byte so that the terminator found below must have been written by
        // the call.
        std::memset(buf, 'x', sizeof buf);
        // Starts at a value other than 0, to show that the call itself sets it.
        UINT nHelp = 99;
        ASSERT_TRUE(error.GetErrorMessage(buf, c.nMax, &nHelp));
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(nHelp, 0u);
    }
    char buf[4];
    // With no room even for the terminator, or no buffer at all, the call reports failure.
    EXPECT_FALSE(error.GetErrorMessage(buf, 0));
    EXPECT_FALSE(error.GetErrorMessage(nullptr, 4));
}

TEST(CException, ThrownByValueCaughtAsStdException)
{
    try {
        throw CTestException("driver said no");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "driver said no");
    }
}

TEST(CException, ReportErrorShowsTheMessageOnce)
{
    int nCalls = 0;
    CString shown;
    CString caption;
    UINT nTypeShown = 0;
    // The handler stands in for the message box, so nothing waits for a user, and its IDOK is what
    // ReportError should return.
    AfxMessageBoxHandler previous = AfxSetMessageBoxHandler([&](const CString& text, const CString& cap, UINT nType) {
        ++nCalls;
        shown = text;
        caption = cap;
        nTypeShown = nType;
        return IDOK;
    });
    const int result = CTestException("数据库错误").ReportError(MB_ICONEXCLAMATION);
    // The handler refers to this test's locals, so the previous one must be back before they go
    // out of scope.
    AfxSetMessageBoxHandler(previous);

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(shown, "数据库错误");
    EXPECT_EQ(caption, AfxGetAppName());
    EXPECT_EQ(nTypeShown, MB_ICONEXCLAMATION);
}

} // namespace
