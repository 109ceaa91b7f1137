// Driving CFuncSet's window through real events: picking list items with the
// mouse in the drop-down, typing into fields, confirming with the keyboard.
#pragma once

#include "tests/ui/UiTestHelpers.h"

#include "phone/Quenby/resource.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace phonetest {

inline QComboBox* Combo(const CWnd& dlg, int nId)
{
    QComboBox* p = uitest::Control<QComboBox>(dlg, nId);
    EXPECT_NE(p, nullptr) << "no combo box " << nId;
    return p;
}

inline QLineEdit* Edit(const CWnd& dlg, int nId)
{
    QLineEdit* p = uitest::Control<QLineEdit>(dlg, nId);
    EXPECT_NE(p, nullptr) << "no edit field " << nId;
    return p;
}

// Drops the list down and picks item nIndex with the keyboard, as the
// operator does: Home, Down to the item, Enter.
inline void ClickListItem(QComboBox* pCombo, int nIndex)
{
    pCombo->showPopup();
    QAbstractItemView* pView = pCombo->view();
    ASSERT_TRUE(uitest::WaitFor([&] { return pView->isVisible(); }));
    QTest::keyClick(pView, Qt::Key_Home);
    for (int i = 0; i < nIndex; ++i)
        QTest::keyClick(pView, Qt::Key_Down);
    QTest::keyClick(pView, Qt::Key_Return);
    ASSERT_TRUE(uitest::WaitFor([&] { return !pView->isVisible(); }));
    // The offscreen platform has no window manager to hand the activation
    // back from the closed drop-down; a desktop does this itself.
    QWidget* pWindow = pCombo->window();
    QApplication::processEvents();  // lets the drop-down's deactivation land first
    if (!pWindow->isActiveWindow())
        pWindow->activateWindow();
    ASSERT_TRUE(uitest::WaitFor([&] { return pWindow->isActiveWindow(); }));
}

// Picks the list item whose text is exactly text.
inline void PickItem(const CWnd& dlg, int nId, const QString& text)
{
    QComboBox* pCombo = Combo(dlg, nId);
    const int nIndex = pCombo->findText(text, Qt::MatchExactly);
    ASSERT_GE(nIndex, 0) << "no item '" << text.toStdString() << "' in list " << nId;
    ClickListItem(pCombo, nIndex);
}

inline void PickItem(const CWnd& dlg, int nId, int nIndex)
{
    ClickListItem(Combo(dlg, nId), nIndex);
}

// Clicks into the field, selects what it holds and types text over it: key
// clicks for Latin-1, an input-method commit for the rest.
inline void TypeInto(QWidget* pField, const QString& text)
{
    QTest::mouseClick(pField, Qt::LeftButton);
    QTest::keyClick(pField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pField, Qt::Key_Delete);
    bool bLatin1 = true;
    for (QChar ch : text)
        bLatin1 = bLatin1 && ch.unicode() < 0x80;
    if (bLatin1)
        QTest::keyClicks(pField, text);
    else
        uitest::CommitText(pField, text);
}

inline void TypeInto(const CWnd& dlg, int nId, const QString& text)
{
    QWidget* pWidget = uitest::Widget(dlg, nId);
    ASSERT_NE(pWidget, nullptr);
    if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
        pWidget = pCombo->lineEdit();
    TypeInto(pWidget, text);
}

// What a list shows: its selected position and the text of its edit part.
inline int Selection(const CWnd& dlg, int nId) { return Combo(dlg, nId)->currentIndex(); }
inline std::string Text(const CWnd& dlg, int nId)
{
    QWidget* pWidget = uitest::Widget(dlg, nId);
    if (auto* pCombo = qobject_cast<QComboBox*>(pWidget))
        return pCombo->currentText().toStdString();
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        return pEdit->text().toStdString();
    ADD_FAILURE() << "control " << nId << " has no text";
    return {};
}

// The items of a list in display order.
inline std::vector<std::string> Items(const CWnd& dlg, int nId)
{
    QComboBox* pCombo = Combo(dlg, nId);
    std::vector<std::string> items;
    for (int i = 0; i < pCombo->count(); ++i)
        items.push_back(pCombo->itemText(i).toStdString());
    return items;
}

// Confirms the form with the Enter key in the focused field.
inline void PressEnter(QDialog& window)
{
    QWidget* pFocus = QApplication::focusWidget();
    QTest::keyClick(pFocus ? pFocus : &window, Qt::Key_Return);
}

// Records every message box that comes up while the object lives, dismissing
// each with a real key press, so that a test can say how many it saw. A
// probe, when given, notes something of the form while the box is up (the
// field a notice is about, whether the dialog is still there).
class CBoxWatcher {
public:
    struct CShown {
        std::string caption;
        std::string text;
        std::vector<std::string> buttons;
        std::string whileUp;  // what the probe noted
    };

    explicit CBoxWatcher(std::function<std::string()> probe = {}) : m_probe(std::move(probe))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            QMessageBox* pBox = uitest::ActiveMessageBox();
            if (!pBox || !pBox->isVisible() || m_pLast == pBox)
                return;
            m_pLast = pBox;
            m_shown.push_back({pBox->windowTitle().toStdString(), pBox->text().toStdString(),
                               uitest::ButtonTexts(*pBox), m_probe ? m_probe() : std::string()});
            uitest::DismissMessageBox(*pBox);
        });
        m_timer.start();
    }
    const std::vector<CShown>& Shown() const { return m_shown; }

private:
    std::function<std::string()> m_probe;
    QTimer m_timer;
    QPointer<QMessageBox> m_pLast;
    std::vector<CShown> m_shown;
};

} // namespace phonetest
