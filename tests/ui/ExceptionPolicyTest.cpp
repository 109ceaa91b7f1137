// What happens to an exception that escapes one of the dialog's handlers:
// the class library's own exceptions are shown and the dialog goes on; any
// other ends the run and leaves DoModal.
#include "TestDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>

namespace {

// Each thrower raises its exception the way the layer itself would.
struct CThrower {
    const char* pszName;
    std::function<void()> fn;
    bool bClassLibrary;       // a CException
    // Null when bClassLibrary is false. The test reads it only in the class-library branch,
    // because passing a null pointer to string::find would be undefined.
    const char* pszMessage;   // part of the text shown, for a CException
};

const std::vector<CThrower>& Throwers()
{
    // Built once, on the first call; each exception is raised only when its fn runs. In the first
    // row the second byte cannot follow the lead byte, and the error is expected to name the
    // position of the lead byte, 0.
    static const std::vector<CThrower> kThrowers = {
        {"a GB2312 decode failure", [] { AfxGB2312ToUtf8(std::string("\xb0\xff", 2)); }, true, "at byte 0"},
        {"a damaged dialog template",
         [] {
             // Three bytes cannot hold even the fixed header of a dialog template, so the reader
             // has to fail before it reaches any control.
             const BYTE bytes[] = {0, 0, 0};
             AfxReadDialogTemplate(bytes, sizeof bytes);
         },
         true, "truncated"},
        {"a call the control cannot carry out", [] { throw CNotSupportedException("not here"); }, true, "not here"},
        {"a standard exception", [] { throw std::runtime_error("handler failed"); }, false, nullptr},
        {"a thrown number", [] { throw 42; }, false, nullptr},
    };
    return kThrowers;
}

// Where the exception escapes: how a run makes that handler run.
struct CPlace {
    const char* pszName;
    // Separate from trigger because OnInitDialog runs while the dialog is starting: its hook must
    // be in place before DoModal, and its trigger then has nothing left to do.
    std::function<void(CTestDialog&, const std::function<void()>&)> arm;  // before DoModal
    std::function<void(CTestDialog&, QDialog&)> trigger;                  // inside the run
};

const std::vector<CPlace>& Places()
{
    static const std::vector<CPlace> kPlaces = {
        {"OnInitDialog",
         [](CTestDialog& dlg, const std::function<void()>& fn) {
             // The hook has to return a BOOL, so fn is wrapped. It is captured by value because
             // the hook runs after arm, and its reference parameter, are gone.
             dlg.m_onInit = [fn]() -> BOOL {
                 fn();
                 return TRUE;
             };
         },
         [](CTestDialog&, QDialog&) {}},
        {"a click handler",
         [](CTestDialog& dlg, const std::function<void()>& fn) { dlg.m_hooks["clicked IDOK"] = fn; },
         [](CTestDialog& dlg, QDialog&) { QTest::mouseClick(uitest::Control<QPushButton>(dlg, IDOK), Qt::LeftButton); }},
        {"a kill-focus handler",
         [](CTestDialog& dlg, const std::function<void()>& fn) { dlg.m_hooks["killfocus 202"] = fn; },
         [](CTestDialog& dlg, QDialog&) {
             // Edit field B must hold the focus before Tab can take it away; the loss of focus is
             // what sends "killfocus 202".
             QWidget* pEditB = uitest::Widget(dlg, IDC_EDIT_B);
             pEditB->setFocus(Qt::MouseFocusReason);
             QTest::keyClick(pEditB, Qt::Key_Tab);
         }},
    };
    return kPlaces;
}

TEST(ExceptionPolicy, ClassLibraryExceptionsAreShownAndTheDialogGoesOnOthersEndTheRun)
{
    // Every place is paired with every thrower, 3 x 5 = 15 runs, each with its own dialog and
    // recorder so that no box or hook carries over.
    for (const CPlace& place : Places()) {
        for (const CThrower& thrower : Throwers()) {
            SCOPED_TRACE(std::string(thrower.pszName) + " from " + place.pszName);
            // Stands in for the real message box, so a shown exception is recorded and no box
            // waits for a click.
            uitest::CMessageBoxRecorder boxes;
            CTestDialog dlg;
            place.arm(dlg, thrower.fn);
            bool bUpAfter = false;
            INT_PTR nResult = 0;
            bool bEscaped = false;
            try {
                nResult = uitest::RunModal(dlg, [&](QDialog& window) {
                    place.trigger(dlg, window);
                    // Read before EndDialog, so it tells whether the dialog outlived the exception
                    // and not how the run ended.
                    bUpAfter = window.isVisible();
                    dlg.EndDialog(IDCANCEL);
                });
            } catch (const CException&) {
                // This clause must come before the catch-all, which would otherwise count a
                // CException as a permitted escape.
                ADD_FAILURE() << "a CException left DoModal";
            } catch (...) {
                // A catch-all is needed because the thrown 42 shares no base class with
                // std::runtime_error.
                bEscaped = true;
            }
            if (thrower.bClassLibrary) {
                EXPECT_FALSE(bEscaped);
                EXPECT_TRUE(bUpAfter);
                // nResult starts at 0, so IDCANCEL can only come from the EndDialog call in the
                // callback, which shows that the run went on to its normal end.
                EXPECT_EQ(nResult, IDCANCEL);
                // An assertion that stops the test, since the next line indexes the first box.
                ASSERT_EQ(boxes.Shown().size(), 1u);
                EXPECT_NE(boxes.Shown()[0].text.find(thrower.pszMessage), std::string::npos) << boxes.Shown()[0].text;
            } else {
                EXPECT_TRUE(bEscaped);
                EXPECT_TRUE(boxes.Shown().empty());
            }
            // Either way the window is gone when DoModal returns.
            EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
            EXPECT_EQ(dlg.m_editA.GetSafeHwnd(), nullptr);
        }
    }
}

TEST(ExceptionPolicy, TheCodePageAndResourceErrorsAreClassLibraryExceptions)
{
    // Catching by the base class proves the derivation; IsKindOf then names the concrete class. If
    // nothing is thrown, ADD_FAILURE reports it.
    try {
        AfxGB2312ToUtf8(std::string("\xb0\xff", 2));
        ADD_FAILURE() << "no CCodePageError";
    } catch (const CException& e) {
        EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CCodePageError)));
    }
    try {
        // A null pointer with length 0 counts as malformed data, not as an empty list.
        AfxReadDlgInit(nullptr, 0);
        ADD_FAILURE() << "no CResourceFormatError";
    } catch (const CException& e) {
        EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CResourceFormatError)));
        EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
    }
}

} // namespace
