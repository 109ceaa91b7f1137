// Message maps: the derived class's entries first, then the base chain.
#include <gtest/gtest.h>

#include <afx/afxwin.h>

#include <string>

namespace {

class CBaseTarget : public CWnd {
public:
    std::string m_strCalled;

protected:
    void OnBaseClick1() { m_strCalled = "base click 1"; }
    void OnBaseSetFocus5() { m_strCalled = "base setfocus 5"; }
    virtual void OnVirtualCommand() { m_strCalled = "base virtual"; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseTarget, CWnd)
    ON_BN_CLICKED(1, OnBaseClick1)
    ON_EN_SETFOCUS(5, OnBaseSetFocus5)
    ON_COMMAND(9, OnVirtualCommand)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
protected:
    void OnDerivedClick1() { m_strCalled = "derived click 1"; }
    void OnDerivedSelchange7() { m_strCalled = "derived selchange 7"; }
    void OnDerivedKillFocus5() { m_strCalled = "derived killfocus 5"; }
    void OnVirtualCommand() override { m_strCalled = "derived virtual"; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
    ON_BN_CLICKED(1, OnDerivedClick1)
    ON_CBN_SELCHANGE(7, OnDerivedSelchange7)
    ON_EN_KILLFOCUS(5, OnDerivedKillFocus5)
END_MESSAGE_MAP()

// A class with a map of its own but no entries passes everything on.
class CEmptyMapTarget : public CDerivedTarget {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEmptyMapTarget, CDerivedTarget)
END_MESSAGE_MAP()

struct CDispatchCase {
    const char* pszObject;  // "base", "derived" or "empty"
    UINT nCode;
    int nId;
    const char* pszExpected;  // empty: no handler, OnCommand returns FALSE
};

const CDispatchCase kDispatchCases[] = {
    // The derived entry hides the base entry for the same pair.
    {"derived", BN_CLICKED, 1, "derived click 1"},
    {"base", BN_CLICKED, 1, "base click 1"},
    // A pair only the base class maps is found along the chain.
    {"derived", EN_SETFOCUS, 5, "base setfocus 5"},
    // The code is part of the key: same id, other code.
    {"derived", EN_KILLFOCUS, 5, "derived killfocus 5"},
    {"base", EN_KILLFOCUS, 5, ""},
    {"derived", CBN_SELCHANGE, 7, "derived selchange 7"},
    {"base", CBN_SELCHANGE, 7, ""},
    // ON_COMMAND's code 0 is BN_CLICKED; the entry calls the virtual.
    {"derived", BN_CLICKED, 9, "derived virtual"},
    {"base", BN_CLICKED, 9, "base virtual"},
    {"empty", BN_CLICKED, 1, "derived click 1"},
    {"empty", EN_SETFOCUS, 5, "base setfocus 5"},
    // Nobody maps these.
    {"derived", BN_CLICKED, 2, ""},
    {"derived", CBN_SELCHANGE, 1, ""},
};

TEST(MessageMap, DispatchSearchesDerivedEntriesThenTheBaseChain)
{
    for (const CDispatchCase& c : kDispatchCases) {
        SCOPED_TRACE(std::string(c.pszObject) + " code " + std::to_string(c.nCode) + " id " + std::to_string(c.nId));
        CBaseTarget base;
        CDerivedTarget derived;
        CEmptyMapTarget empty;
        CBaseTarget& target = std::string(c.pszObject) == "base" ? base
                              : std::string(c.pszObject) == "derived" ? static_cast<CBaseTarget&>(derived)
                                                                      : static_cast<CBaseTarget&>(empty);
        const BOOL bHandled = target.OnCommand(MAKEWPARAM(c.nId, c.nCode), 0);
        EXPECT_EQ(bHandled, *c.pszExpected ? TRUE : FALSE);
        EXPECT_EQ(target.m_strCalled, c.pszExpected);
    }
}

TEST(MessageMap, WParamCarriesTheIdLowAndTheCodeHigh)
{
    const WPARAM w = MAKEWPARAM(1041, CBN_SELCHANGE);
    EXPECT_EQ(LOWORD(w), 1041);
    EXPECT_EQ(HIWORD(w), CBN_SELCHANGE);
    EXPECT_EQ(HIWORD(MAKEWPARAM(1004, EN_KILLFOCUS)), EN_KILLFOCUS);
}

TEST(MessageMap, CDialogMapsOkAndCancelToItsVirtuals)
{
    // The base entries that let Enter and Escape reach OnOK and OnCancel.
    class CProbe : public CDialog {
    public:
        const AFX_MSGMAP* Map() const { return GetMessageMap(); }
    };
    CProbe probe;
    EXPECT_NE(AfxFindCommandEntry(probe.Map(), BN_CLICKED, IDOK), nullptr);
    EXPECT_NE(AfxFindCommandEntry(probe.Map(), BN_CLICKED, IDCANCEL), nullptr);
    EXPECT_EQ(AfxFindCommandEntry(probe.Map(), CBN_SELCHANGE, IDOK), nullptr);
}

} // namespace
