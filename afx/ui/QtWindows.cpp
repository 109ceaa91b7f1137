/*
 * Builds a modal dialog out of Qt widgets from a template and turns what the user does into
 * OnCommand calls. CDialogHost works out the font and the dialog units, then creates a handle
 * object for the dialog and for each template item, kept in one list with the dialog at index 0.
 * Clicks, focus changes and combo box choices reach SendCommand through Notify; Enter, Escape and
 * the close box come in through CQtDialog. Combo boxes keep their own texts and publish them to Qt
 * late, so calls that depend on Qt's selection flush first.
 */
#include <afx/ui/QtWindows.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <afx/core/Trace.h>
#include <afx/ui/CDialog.h>
#include <afx/ui/Controls.h>
#include <afx/ui/WindowStyles.h>

#include <algorithm>
#include <climits>

// ---------------------------------------------------------------------------
// HWND__

HWND__::~HWND__() = default;

CWnd* HWND__::Object()
{
    // A permanent object takes precedence even if a temporary one was handed out earlier.
    if (m_pPermanent)
        return m_pPermanent;
    if (!m_pTemporary) {
        m_pTemporary = NewTemporary();
        m_pTemporary->m_hWnd = this;
    }
    return m_pTemporary.get();
}

std::unique_ptr<CWnd> HWND__::NewTemporary() const
{
    return std::make_unique<CWnd>();
}

void HWND__::Notify(UINT nCode)
{
    m_pHost->SendCommand(m_nId, nCode, this);
}

void HWND__::WidgetFocusEvent(bool bIn, Qt::FocusReason reason)
{
    m_pHost->FocusEvent(this, bIn, reason);
}

// Breaks the ties between the handle, its widget and its CWnd objects without destroying any of
// them. A CWnd that the program keeps after the dialog is gone then holds a null handle, not a
// dangling one.
void HWND__::Release()
{
    if (auto* pLink = dynamic_cast<CWidgetLink*>(Widget()))
        pLink->Unlink();
    if (m_pPermanent) {
        m_pPermanent->m_hWnd = nullptr;
        m_pPermanent = nullptr;
    }
    if (m_pTemporary)
        m_pTemporary->m_hWnd = nullptr;
}

HWND__* AfxWindowOfWidget(const QWidget* pWidget)
{
    for (const QWidget* p = pWidget; p; p = p->parentWidget()) {
        if (const auto* pLink = dynamic_cast<const CWidgetLink*>(p))
            return pLink->Window();
        if (p->isWindow())
            break;
    }
    return nullptr;
}

namespace {

// The control text as Windows draws it: "&x" marks x as the mnemonic.
bool HasMnemonic(const QString& str)
{
    // A doubled ampersand is skipped as a pair, so "A && B" has no mnemonic while "&Name" has one.
    // The loop stops one character short of the end, so a trailing "&" marks nothing.
    for (int i = 0; i + 1 < str.size(); ++i) {
        if (str[i] == u'&') {
            if (str[i + 1] != u'&')
                return true;
            ++i;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The window kinds other than combo boxes.

class CDialogWindow : public HWND__ {
public:
    // The dialog's own handle has id 0. It exists before its widget, because CQtDialog takes the
    // handle in its constructor; until SetWidget joins the two, Widget() is null and the text is
    // empty.
    CDialogWindow(CDialogHost* pHost, DWORD dwStyle) : HWND__(pHost, 0, dwStyle) {}
    void SetWidget(QDialog* pDialog) { m_pDialog = pDialog; }
    QWidget* Widget() const override { return m_pDialog; }
    CString GetText() const override { return m_pDialog ? AfxFromQString(m_pDialog->windowTitle()) : CString(); }
    void SetText(const CString& str) override
    {
        if (m_pDialog)
            m_pDialog->setWindowTitle(AfxToQString(str));
    }

private:
    // QPointer turns null when Qt deletes the widget, which is why the text functions test it
    // before use.
    QPointer<QDialog> m_pDialog;
};

class CStaticWindow : public HWND__ {
public:
    CStaticWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
        : HWND__(pHost, item.wId, item.dwStyle), m_pLabel(new CQtControl<QLabel>(this, pParent))
    {
        Qt::Alignment align = Qt::AlignLeft;
        switch (item.dwStyle & SS_TYPEMASK) {
        case SS_CENTER: align = Qt::AlignHCenter; break;
        case SS_RIGHT: align = Qt::AlignRight; break;
        default: break;
        }
        m_pLabel->setAlignment(align | Qt::AlignTop);
        const DWORD dwKind = item.dwStyle & SS_TYPEMASK;
        // Wrapping is limited to the three plain text kinds. Another kind, such as
        // SS_LEFTNOWORDWRAP, falls to the default above: left-aligned and not wrapped.
        m_pLabel->setWordWrap(dwKind == SS_LEFT || dwKind == SS_CENTER || dwKind == SS_RIGHT);
        // Without this a label guesses the format, and a text that looks like HTML would lose its
        // tags.
        m_pLabel->setTextFormat(Qt::PlainText);
        m_pLabel->setFocusPolicy(Qt::NoFocus);
        m_pLabel->setText(AfxToQString(item.strText));
    }
    QWidget* Widget() const override { return m_pLabel; }
    QLabel* Label() const { return m_pLabel; }
    CString GetText() const override { return m_pLabel ? AfxFromQString(m_pLabel->text()) : CString(); }
    void SetText(const CString& str) override
    {
        if (m_pLabel)
            m_pLabel->setText(AfxToQString(str));
    }

protected:
    std::unique_ptr<CWnd> NewTemporary() const override { return std::make_unique<CStatic>(); }

private:
    QPointer<QLabel> m_pLabel;
};

// One handle class serves check boxes, radio buttons and push buttons: the constructor picks the
// Qt class from the style, and the rest works through QAbstractButton.
class CButtonWindow : public HWND__ {
public:
    CButtonWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
        : HWND__(pHost, item.wId, item.dwStyle)
    {
        switch (item.dwStyle & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* pCheck = new CQtControl<QCheckBox>(this, pParent);
            const DWORD dwKind = item.dwStyle & BS_TYPEMASK;
            pCheck->setTristate(dwKind == BS_3STATE || dwKind == BS_AUTO3STATE);
            m_pButton = pCheck;
            break;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            m_pButton = new CQtControl<QRadioButton>(this, pParent);
            break;
        default: {
            auto* pPush = new CQtControl<QPushButton>(this, pParent);
            // A focused push button takes Enter itself, as in any dialog.
            pPush->setAutoDefault(true);
            pPush->setDefault((item.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            m_pButton = pPush;
            break;
        }
        }
        m_pButton->setText(AfxToQString(item.strText));
        // Qt emits clicked for the user's clicks and for click(), which OnEnterKey uses, but not
        // when the program sets the check state. The button is also the context object, so the
        // connection ends with it.
        QObject::connect(m_pButton, &QAbstractButton::clicked, m_pButton, [this] { Notify(BN_CLICKED); });
    }
    QWidget* Widget() const override { return m_pButton; }
    CString GetText() const override { return m_pButton ? AfxFromQString(m_pButton->text()) : CString(); }
    void SetText(const CString& str) override
    {
        if (m_pButton)
            m_pButton->setText(AfxToQString(str));
    }

protected:
    std::unique_ptr<CWnd> NewTemporary() const override { return std::make_unique<CButton>(); }

private:
    QPointer<QAbstractButton> m_pButton;
};

class CGroupBoxWindow : public HWND__ {
public:
    CGroupBoxWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
        : HWND__(pHost, item.wId, item.dwStyle), m_pGroup(new CQtControl<QGroupBox>(this, pParent))
    {
        m_pGroup->setTitle(AfxToQString(item.strText));
        m_pGroup->setFocusPolicy(Qt::NoFocus);
    }
    QWidget* Widget() const override { return m_pGroup; }
    CString GetText() const override { return m_pGroup ? AfxFromQString(m_pGroup->title()) : CString(); }
    void SetText(const CString& str) override
    {
        if (m_pGroup)
            m_pGroup->setTitle(AfxToQString(str));
    }

protected:
    // A group box belongs to the BUTTON window class, so its object is a CButton as well.
    std::unique_ptr<CWnd> NewTemporary() const override { return std::make_unique<CButton>(); }

private:
    QPointer<QGroupBox> m_pGroup;
};

// A single-line edit field. EN_SETFOCUS and EN_KILLFOCUS follow the focus
// within the dialog.
class CEditWindow : public HWND__ {
public:
    CEditWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
        : HWND__(pHost, item.wId, item.dwStyle), m_pEdit(new CQtControl<QLineEdit>(this, pParent))
    {
        if (item.dwStyle & ES_MULTILINE)
            TRACE("EDIT %u: multi-line edit fields are drawn as single-line fields\n", item.wId);
        m_pEdit->setMaxLength(INT_MAX);  // no limit, as when none was set
        m_pEdit->setFrame((item.dwStyle & WS_BORDER) != 0 || (item.dwExtendedStyle & WS_EX_CLIENTEDGE) != 0);
        if (item.dwStyle & ES_PASSWORD)
            m_pEdit->setEchoMode(QLineEdit::Password);
        m_pEdit->setReadOnly((item.dwStyle & ES_READONLY) != 0);
        if (item.dwStyle & ES_CENTER)
            m_pEdit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        else if (item.dwStyle & ES_RIGHT)
            m_pEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_pEdit->setText(AfxToQString(item.strText));
    }
    QWidget* Widget() const override { return m_pEdit; }
    CString GetText() const override { return m_pEdit ? AfxFromQString(m_pEdit->text()) : CString(); }
    void SetText(const CString& str) override
    {
        if (m_pEdit)
            m_pEdit->setText(AfxToQString(str));
    }
    // The host calls these two when the focus moves to another control of the dialog, not for each
    // Qt focus event; FocusEvent filters them.
    void OnFocusGained() override { Notify(EN_SETFOCUS); }
    void OnFocusLost() override { Notify(EN_KILLFOCUS); }

protected:
    std::unique_ptr<CWnd> NewTemporary() const override { return std::make_unique<CEdit>(); }

private:
    QPointer<QLineEdit> m_pEdit;
};

// A control of a window class that the layer does not draw: a plain widget
// that keeps its place, its text and its id.
class CPlainWindow : public HWND__ {
public:
    CPlainWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
        : HWND__(pHost, item.wId, item.dwStyle), m_pWidget(new CQtControl<QWidget>(this, pParent)),
          m_strText(item.strText)
    {
        TRACE("%s %u: window class not drawn by the dialog layer\n", item.strClass.GetString(), item.wId);
    }
    QWidget* Widget() const override { return m_pWidget; }
    CString GetText() const override { return m_strText; }
    void SetText(const CString& str) override { m_strText = str; }

private:
    QPointer<QWidget> m_pWidget;
    // A bare QWidget has no text of its own, so it is stored here and can be read even when the
    // widget is gone.
    CString m_strText;
};

// Window class names are compared without regard to case, so a template may say "Button" or
// "BUTTON".
bool SameClass(const CString& strClass, const char* pszName)
{
    return strClass.CompareNoCase(pszName) == 0;
}

// Windows' own dialog faces, which no Linux desk has: they become the CJK
// face, so that the Chinese texts render.
bool IsWindowsDialogFace(const QString& face)
{
    // Names must match as a whole, though not in case: "tahoma" is found, "Tahoma Bold" is not.
    // The comparison goes through fromUtf8 because some entries are written as UTF-8 bytes.
    static const char* const kFaces[] = {"System", "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                         "Microsoft Sans Serif", "Tahoma", "Segoe UI", "Fixedsys",
                                         "Terminal", "SimSun", "NSimSun", "\xe5\xae\x8b\xe4\xbd\x93",
                                         "\xe6\x96\xb0\xe5\xae\x8b\xe4\xbd\x93"};
    for (const char* pszFace : kFaces) {
        if (face.compare(QString::fromUtf8(pszFace), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QFont DialogFont(const CDialogTemplate& tmpl)
{
    // Without DS_SETFONT the face and size fields of the template are ignored. With it, a size of
    // 9 gives 9 points, while 0 or 0x7FFF gives 10.
    const bool bSetFont = (tmpl.dwStyle & DS_SETFONT) != 0;
    const QString face = bSetFont ? AfxToQString(tmpl.strFaceName) : QString();
    // 0x7FFF asks for the message-box font; the system font is 10 points.
    const int nPoints = bSetFont && tmpl.wPointSize != 0 && tmpl.wPointSize != 0x7FFF ? tmpl.wPointSize : 10;
    // The template's face comes first, but only if it is installed. The CJK face follows in either
    // case, so characters that the first face lacks can be drawn from it.
    QStringList families;
    if (!face.isEmpty() && !IsWindowsDialogFace(face) && QFontDatabase::hasFamily(face))
        families << face;
    families << QStringLiteral("WenQuanYi Micro Hei");
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(nPoints);
    return font;
}

} // namespace

// ---------------------------------------------------------------------------
// Combo boxes

int CComboItemModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: rows exist under the invisible root, and an item has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CComboItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_rows.size())
        return QVariant();
    // An editable QComboBox reads its item texts under EditRole, a fixed one under DisplayRole, so
    // both roles must give the same string.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows[static_cast<size_t>(index.row())];
    return QVariant();
}

// Replaces all rows under one model reset, so the view refreshes once however many strings were
// added. The reset also loses Qt's current index, which Flush puts back.
void CComboItemModel::Publish(std::vector<QString> items)
{
    beginResetModel();
    m_rows = std::move(items);
    endResetModel();
}

CQtComboBox::CQtComboBox(CComboWindow* pWindow, QWidget* pParent) : CQtControl<QComboBox>(pWindow, pParent) {}

CComboWindow* CQtComboBox::ComboWindow() const
{
    // The cast holds because the constructor accepts nothing but a CComboWindow. Callers test
    // m_pWindow first, since the link can be cut while the widget still lives.
    return static_cast<CComboWindow*>(m_pWindow);
}

// Changes made just before may still be waiting for the timer; without the flush the list would
// open with the old rows.
void CQtComboBox::showPopup()
{
    if (m_pWindow)
        ComboWindow()->Flush();
    QComboBox::showPopup();
}

// Enter makes Qt finish the edit, which can select an item that equals the typed text.
// WhileFinishingEdit takes that selection back; other keys, such as the arrows, keep their normal
// effect.
void CQtComboBox::keyPressEvent(QKeyEvent* e)
{
    const bool bEnter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (m_pWindow && bEnter)
        ComboWindow()->WhileFinishingEdit([&] { QComboBox::keyPressEvent(e); });
    else
        QComboBox::keyPressEvent(e);
}

// Losing the focus finishes the edit just as Enter does, so it needs the same wrapping.
void CQtComboBox::focusOutEvent(QFocusEvent* e)
{
    if (m_pWindow)
        ComboWindow()->WhileFinishingEdit([&] { CQtControl<QComboBox>::focusOutEvent(e); });
    else
        CQtControl<QComboBox>::focusOutEvent(e);
}

// CBS_DROPDOWNLIST is the one kind without an edit part. m_bEditable also guards each use of
// lineEdit(), which is null in a combo box that is not editable.
CComboWindow::CComboWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : HWND__(pHost, item.wId, item.dwStyle),
      m_bSorted((item.dwStyle & CBS_SORT) != 0),
      m_bEditable((item.dwStyle & CBS_TYPEMASK) != CBS_DROPDOWNLIST)
{
    if ((item.dwStyle & CBS_TYPEMASK) == CBS_SIMPLE)
        TRACE("COMBOBOX %u: a simple combo box is drawn as a drop-down with an editable text\n", item.wId);
    m_pCombo = new CQtComboBox(this, pParent);
    // The model is a child of the combo box and is deleted with it, so nothing here has to free
    // it.
    m_pModel = new CComboItemModel(m_pCombo);
    m_pCombo->setModel(m_pModel);
    m_pCombo->setEditable(m_bEditable);
    if (m_bEditable) {
        // Without these a Qt combo box completes typed text from its items
        // and adds what is typed to the list.
        m_pCombo->setCompleter(nullptr);
        m_pCombo->setInsertPolicy(QComboBox::NoInsert);
        // textEdited reports the user's typing and not setText, so texts set by the program or put
        // back by Flush do not come through here.
        QObject::connect(m_pCombo->lineEdit(), &QLineEdit::textEdited, m_pCombo, [this] { OnTextEdited(); });
    }
    // The size comes from the template; nothing needs to measure the items.
    m_pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* pView = qobject_cast<QListView*>(m_pCombo->view()))
        pView->setUniformItemSizes(true);
    m_pCombo->setCurrentIndex(-1);
    // activated is emitted when the user picks an item and not by setCurrentIndex. SetCurSel,
    // SetText and Flush therefore send no CBN_SELCHANGE.
    QObject::connect(m_pCombo, &QComboBox::activated, m_pCombo, [this] { OnActivated(); });
}

std::unique_ptr<CWnd> CComboWindow::NewTemporary() const
{
    return std::make_unique<CComboBox>();
}

// A timer from MarkChanged may still be pending. With the flag cleared its Flush returns at once
// and leaves the list alone.
void CComboWindow::Release()
{
    HWND__::Release();
    m_bChanged = false;
}

// Opens a batch of changes. The first call copies Qt's current index to m_nPendingSel, and later
// inserts and deletes shift that number while Qt still shows the old rows. The callers run this
// before they adjust m_nPendingSel, as the copy would otherwise overwrite the adjustment. The zero
// timer fires once control is back in the event loop, so a handler that adds 500 strings causes
// one publish, not 500.
void CComboWindow::MarkChanged()
{
    if (m_bChanged)
        return;
    m_nPendingSel = m_pCombo ? m_pCombo->currentIndex() : -1;
    m_bChanged = true;
    if (m_pCombo)
        QTimer::singleShot(0, m_pCombo, [this] { Flush(); });
}

void CComboWindow::Flush()
{
    if (!m_bChanged || !m_pCombo)
        return;
    m_bChanged = false;
    // The edit text and the cursor are saved because the reset below overwrites them. The text may
    // be something the user typed that matches no item, so it cannot be recovered from the list.
    QString strEdit;
    int nCursor = 0;
    if (m_bEditable) {
        strEdit = m_pCombo->lineEdit()->text();
        nCursor = m_pCombo->lineEdit()->cursorPosition();
    }
    std::vector<QString> rows;
    rows.reserve(m_order.size());
    // m_order holds indexes into m_texts in display order. With the texts "pear", "apple" and the
    // order 1, 0, the rows become "apple", "pear".
    for (int nText : m_order)
        rows.push_back(m_texts[static_cast<size_t>(nText)]);
    m_pModel->Publish(std::move(rows));
    // A reset model makes Qt select its first item and empty the edit part.
    m_pCombo->setCurrentIndex(m_nPendingSel);
    // Text and cursor are written back only if the text has changed; setText would otherwise drop
    // the user's selection for nothing.
    if (m_bEditable && m_pCombo->lineEdit()->text() != strEdit) {
        m_pCombo->lineEdit()->setText(strEdit);
        m_pCombo->lineEdit()->setCursorPosition(nCursor);
    }
}

int CComboWindow::AddString(const QString& str)
{
    if (!m_bSorted)
        return InsertString(-1, str);
    // After the items that compare equal, as a sorted Windows list places it.
    const auto it = std::upper_bound(m_order.begin(), m_order.end(), str, [this](const QString& strNew, int nText) {
        return QString::compare(strNew, m_texts[static_cast<size_t>(nText)], Qt::CaseInsensitive) < 0;
    });
    return InsertString(static_cast<int>(it - m_order.begin()), str);
}

// Puts the new text at the end of m_texts and only its number into m_order, so the texts already
// stored keep their indexes. An index of -1 appends, and an index equal to the count is valid too;
// anything beyond is refused before the state changes.
int CComboWindow::InsertString(int nIndex, const QString& str)
{
    if (nIndex == -1)
        nIndex = GetCount();
    if (nIndex < 0 || nIndex > GetCount())
        return CB_ERR;
    MarkChanged();
    m_texts.push_back(str);
    m_order.insert(m_order.begin() + nIndex, static_cast<int>(m_texts.size() - 1));
    // The selection stays on the same item: with item 2 selected, an insert at 1 makes it 3, while
    // an insert at 3 leaves it. No selection is -1, which is below any valid index and does not
    // move.
    if (m_nPendingSel >= nIndex)
        ++m_nPendingSel;
    return nIndex;
}

// Removes the position from m_order and leaves its text in m_texts, so other indexes stay valid.
// The result is the number of items left, or CB_ERR for an index out of range, which changes
// nothing.
int CComboWindow::DeleteString(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CB_ERR;
    MarkChanged();
    m_order.erase(m_order.begin() + nIndex);
    // Texts no position uses are dropped once they outnumber the items.
    if (++m_nDeleted > m_order.size()) {
        // Example: of 9 items, counting from none deleted, the fifth deletion leaves 4 and starts
        // this. The texts still in use move over in display order and m_order becomes 0, 1, 2, 3.
        // Moving them out is possible because each text is used by one position at most.
        std::vector<QString> texts;
        texts.reserve(m_order.size());
        for (int& nText : m_order) {
            texts.push_back(std::move(m_texts[static_cast<size_t>(nText)]));
            nText = static_cast<int>(texts.size() - 1);
        }
        m_texts = std::move(texts);
        m_nDeleted = 0;
    }
    // Deleting the selected item leaves no selection; deleting one above it moves the selection up
    // by one, so 3 becomes 2.
    if (m_nPendingSel == nIndex)
        m_nPendingSel = -1;
    else if (m_nPendingSel > nIndex)
        --m_nPendingSel;
    return GetCount();
}

void CComboWindow::ResetContent()
{
    MarkChanged();
    m_texts.clear();
    m_order.clear();
    m_nDeleted = 0;
    // Set after MarkChanged, which may have just copied the old index here.
    m_nPendingSel = -1;
    // Flush puts the old edit text back after the reset, so the edit part has to be cleared after
    // it and not before.
    Flush();
    if (m_pCombo && m_bEditable)
        m_pCombo->lineEdit()->clear();
}

int CComboWindow::GetCurSel()
{
    // Qt's index belongs to the rows last published, so waiting changes go out first. For example,
    // an insert above the selected item counts in the answer.
    Flush();
    return m_pCombo ? m_pCombo->currentIndex() : CB_ERR;
}

int CComboWindow::SetCurSel(int nSelect)
{
    // The new index refers to the list with its waiting changes, so Qt must have those rows first.
    // A later Flush would also put the pending selection over the new one.
    Flush();
    if (!m_pCombo)
        return CB_ERR;
    // An index out of range, including -1, clears the selection and the edit text and returns
    // CB_ERR. That is also how a caller deselects on purpose.
    if (nSelect < 0 || nSelect >= GetCount()) {
        m_pCombo->setCurrentIndex(-1);
        if (m_bEditable)
            m_pCombo->lineEdit()->clear();
        return CB_ERR;
    }
    m_pCombo->setCurrentIndex(nSelect);
    const QString& strItem = At(nSelect);
    if (m_bEditable && m_pCombo->lineEdit()->text() != strItem)
        m_pCombo->lineEdit()->setText(strItem);
    return nSelect;
}

// Returns null for an index out of range, including -1 for no selection. The pointer refers to the
// stored text, so it must be used before the list changes.
const QString* CComboWindow::Item(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return &At(nIndex);
}

// Searches from the item after nStartAfter and wraps around, without regard to case. With 4 items
// and nStartAfter 2 it looks at 3, 0, 1 and then 2, so the starting item comes last. An index out
// of range counts as -1, which starts at item 0. It reads the stored texts and not Qt's model, so
// it needs no Flush.
int CComboWindow::Find(int nStartAfter, const QString& str, bool bExact) const
{
    const int nCount = GetCount();
    if (nCount == 0)
        return CB_ERR;
    const int nStart = nStartAfter < -1 || nStartAfter >= nCount ? -1 : nStartAfter;
    for (int i = 1; i <= nCount; ++i) {
        const int nIndex = (nStart + i) % nCount;
        const QString& strItem = At(nIndex);
        const bool bMatch = bExact ? QString::compare(strItem, str, Qt::CaseInsensitive) == 0
                                   : strItem.startsWith(str, Qt::CaseInsensitive);
        if (bMatch)
            return nIndex;
    }
    return CB_ERR;
}

CString CComboWindow::GetText() const
{
    if (!m_pCombo)
        return CString();
    if (m_bEditable)
        return AfxFromQString(m_pCombo->lineEdit()->text());
    // This function is const and does not flush. While changes wait, Qt's index still refers to
    // the old rows, and m_nPendingSel is the one that fits the stored texts.
    const int nSel = m_bChanged ? m_nPendingSel : m_pCombo->currentIndex();
    const QString* pItem = Item(nSel);
    return pItem ? AfxFromQString(*pItem) : CString();
}

void CComboWindow::SetText(const CString& str)
{
    Flush();
    if (!m_pCombo)
        return;
    const QString text = AfxToQString(str);
    if (m_bEditable) {
        // A text set from the program names no item.
        m_pCombo->setCurrentIndex(-1);
        m_pCombo->lineEdit()->setText(text);
        return;
    }
    // Without an edit part the text can only be an item's: select it.
    const int nIndex = Find(-1, text, true);
    if (nIndex == CB_ERR)
        TRACE("COMBOBOX %d: no item \"%s\" to show\n", Id(), str.GetString());
    else
        m_pCombo->setCurrentIndex(nIndex);
}

// Runs Qt's own handling of Enter or focus loss and undoes a selection it makes. Say the user
// typed "abc" and item 0 is "abc": the index was -1, Qt sets it to 0 and emits activated, and
// OnActivated stays silent because the counter is above zero. The index then goes back to -1,
// which empties the edit part, so "abc" is written again.
void CComboWindow::WhileFinishingEdit(const std::function<void()>& fn)
{
    const int nBefore = m_pCombo->currentIndex();
    const QString strBefore = m_pCombo->currentText();
    ++m_nFinishingEdit;
    fn();
    --m_nFinishingEdit;
    if (m_pCombo && m_bEditable && m_pCombo->currentIndex() != nBefore) {
        m_pCombo->setCurrentIndex(nBefore);
        if (m_pCombo->lineEdit()->text() != strBefore)
            m_pCombo->lineEdit()->setText(strBefore);
    }
}

void CComboWindow::OnActivated()
{
    if (m_nFinishingEdit > 0)
        return;
    Notify(CBN_SELCHANGE);
}

void CComboWindow::OnTextEdited()
{
    // Typing in the edit part leaves the list without a selection, while
    // the typed text stays.
    if (m_pCombo && m_pCombo->currentIndex() != -1)
        ClearSelectionKeepText();
}

// An index of -1 also empties the edit part, so the typed text and the cursor are saved and put
// back. The caller makes sure that the combo box exists and is editable.
void CComboWindow::ClearSelectionKeepText()
{
    QLineEdit* pEdit = m_pCombo->lineEdit();
    const QString strText = pEdit->text();
    const int nCursor = pEdit->cursorPosition();
    m_pCombo->setCurrentIndex(-1);
    pEdit->setText(strText);
    pEdit->setCursorPosition(nCursor);
}

// ---------------------------------------------------------------------------
// The dialog

CQtDialog::CQtDialog(HWND__* pWindow, QWidget* pOwner, Qt::WindowFlags flags)
    : CQtControl<QDialog>(pWindow, pOwner)
{
    setWindowFlags(flags);
}

// Called by the host to close the dialog. The base class's done is called directly, and the flag
// lets any call of the overridden done during that time through as well.
void CQtDialog::EndModal(int nResult)
{
    m_bEnding = true;
    QDialog::done(nResult);
    m_bEnding = false;
}

void CQtDialog::accept()
{
    // Nothing but EndDialog closes the dialog; Enter is routed in keyPressEvent.
}

// QDialog may call this by itself to cancel. It becomes the Cancel command, and the dialog stays
// open unless the handler ends it.
void CQtDialog::reject()
{
    if (m_pWindow)
        m_pWindow->Host()->OnEscapeKey();
}

void CQtDialog::done(int nResult)
{
    if (m_bEnding)
        QDialog::done(nResult);
}

void CQtDialog::keyPressEvent(QKeyEvent* e)
{
    // Enter on the keypad carries KeypadModifier, so it is admitted here by name. With Ctrl, Shift
    // or Alt held, the keys go on to QDialog.
    const bool bPlain = e->modifiers() == Qt::NoModifier ||
                        (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    if (m_pWindow && bPlain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        m_pWindow->Host()->OnEnterKey();
        return;
    }
    if (m_pWindow && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        m_pWindow->Host()->OnEscapeKey();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CQtDialog::closeEvent(QCloseEvent* e)
{
    // The close is refused before the host is asked, so Qt does not hide the window by itself. It
    // goes away when the command's handler ends the dialog.
    e->ignore();
    if (m_pWindow)
        m_pWindow->Host()->OnCloseBox();
}

void CQtDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    activateWindow();
}

// The order matters: the font gives the base units, and the units give the size and place of the
// dialog and its controls. The dialog's handle goes into m_windows before any control, and the
// loops over controls rely on that by starting at 1.
CDialogHost::CDialogHost(CDialog& rDialog, const CDialogTemplate& tmpl, QWidget* pOwner)
    : m_rDialog(rDialog), m_font(DialogFont(tmpl))
{
    // The dialog's base units, as Windows measures a dialog font: the
    // average width of the Latin letters, rounded, and the line height.
    const QFontMetrics metrics(m_font);
    // The advance covers 52 letters, so dividing by 26 gives twice the average, and adding 1
    // before halving rounds it. An advance of 390 gives 15, then 16 / 2 = 8 for an average of 7.5;
    // 364 gives 14, then 15 / 2 = 7.
    m_nBaseX = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    m_nBaseY = metrics.height();

    // CustomizeWindowHint turns off Qt's default title bar buttons, so the close button appears
    // only if the template has WS_SYSMENU.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.dwStyle & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    auto pWindow = std::make_unique<CDialogWindow>(this, tmpl.dwStyle);
    m_pQtDialog = std::make_unique<CQtDialog>(pWindow.get(), pOwner ? pOwner->window() : nullptr, flags);
    pWindow->SetWidget(m_pQtDialog.get());
    m_windows.push_back(std::move(pWindow));

    m_pQtDialog->setObjectName(QStringLiteral("dialog"));
    m_pQtDialog->setFont(m_font);
    m_pQtDialog->setWindowTitle(AfxToQString(tmpl.strCaption));
    m_pQtDialog->setFixedSize(AfxDialogUnitsToPixelsX(tmpl.cx, m_nBaseX), AfxDialogUnitsToPixelsY(tmpl.cy, m_nBaseY));
    if (!tmpl.strMenu.IsEmpty())
        TRACE("dialog \"%s\": menus are not drawn by the dialog layer\n", tmpl.strCaption.GetString());

    // The position is in dialog units from the owner's client area (or the
    // screen); DS_CENTER centres the dialog instead.
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // DS_ABSALIGN keeps the screen as the reference even if there is an owner.
    if (pOwner && !(tmpl.dwStyle & DS_ABSALIGN))
        area = pOwner->window()->geometry();
    if (tmpl.dwStyle & (DS_CENTER | DS_CENTERMOUSE)) {
        QRect frame(QPoint(), m_pQtDialog->size());
        frame.moveCenter(area.center());
        m_pQtDialog->move(frame.topLeft());
    } else {
        m_pQtDialog->move(area.topLeft() + QPoint(AfxDialogUnitsToPixelsX(tmpl.x, m_nBaseX),
                                                  AfxDialogUnitsToPixelsY(tmpl.y, m_nBaseY)));
    }

    CreateControls(tmpl);
}

// Creates the windows in template order and keeps that order in m_windows. Tab order, the first
// tab stop, the search by id and the mnemonics of labels all depend on it.
void CDialogHost::CreateControls(const CDialogTemplate& tmpl)
{
    QWidget* pPrevTab = nullptr;
    for (const CDialogItemTemplate& item : tmpl.items) {
        std::unique_ptr<HWND__> pWindow;
        if (SameClass(item.strClass, "BUTTON")) {
            if ((item.dwStyle & BS_TYPEMASK) == BS_GROUPBOX)
                pWindow = std::make_unique<CGroupBoxWindow>(this, item, m_pQtDialog.get());
            else
                pWindow = std::make_unique<CButtonWindow>(this, item, m_pQtDialog.get());
            // The first default push button wins. An id of 0 means that there is none, and
            // OnEnterKey then falls back to IDOK.
            if ((item.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON && m_nDefaultButtonId == 0)
                m_nDefaultButtonId = item.wId;
        } else if (SameClass(item.strClass, "EDIT")) {
            pWindow = std::make_unique<CEditWindow>(this, item, m_pQtDialog.get());
        } else if (SameClass(item.strClass, "STATIC")) {
            pWindow = std::make_unique<CStaticWindow>(this, item, m_pQtDialog.get());
        } else if (SameClass(item.strClass, "COMBOBOX")) {
            pWindow = std::make_unique<CComboWindow>(this, item, m_pQtDialog.get());
        } else {
            // An unknown class still gets a window, so that FindControl can return it and its text
            // is kept.
            pWindow = std::make_unique<CPlainWindow>(this, item, m_pQtDialog.get());
        }

        QWidget* pWidget = pWindow->Widget();
        pWidget->setObjectName(QString::number(item.wId));
        const int x = AfxDialogUnitsToPixelsX(item.x, m_nBaseX);
        const int y = AfxDialogUnitsToPixelsY(item.y, m_nBaseY);
        const int cx = AfxDialogUnitsToPixelsX(item.cx, m_nBaseX);
        int cy = AfxDialogUnitsToPixelsY(item.cy, m_nBaseY);
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget)) {
            // A combo box's height in the template is its height with the
            // list dropped down; the rest of it is the list.
            const int nClosed = pCombo->sizeHint().height();
            // With a template height of 200 pixels, a closed height of 24 and lines of 17, the
            // list shows (200 - 24) / 17 = 10 items. If the template leaves no room for a list,
            // the lower bound still gives one item.
            const int nItem = std::max(1, QFontMetrics(m_font).height());
            pCombo->setMaxVisibleItems(std::max(1, (cy - nClosed) / nItem));
            cy = nClosed;
        }
        pWidget->setGeometry(x, y, cx, cy);
        pWidget->setEnabled(!(item.dwStyle & WS_DISABLED));
        pWidget->setVisible((item.dwStyle & WS_VISIBLE) != 0);

        // Template order is tab order; WS_TABSTOP decides whether Tab stops.
        if (pWidget->focusPolicy() != Qt::NoFocus) {
            // Labels, group boxes and plain widgets have no focus policy and stay out of the
            // chain. A control without WS_TABSTOP can still be focused with the mouse.
            pWidget->setFocusPolicy((item.dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            if (pPrevTab)
                QWidget::setTabOrder(pPrevTab, pWidget);
            pPrevTab = pWidget;
        }
        m_windows.push_back(std::move(pWindow));
    }

    // A label's mnemonic moves the focus to the next control with a tab stop.
    for (size_t i = 1; i < m_windows.size(); ++i) {
        auto* pStatic = dynamic_cast<CStaticWindow*>(m_windows[i].get());
        // With SS_NOPREFIX an ampersand is an ordinary character, so such a label gets no buddy.
        if (!pStatic || (pStatic->Style() & SS_NOPREFIX) || !HasMnemonic(pStatic->Label()->text()))
            continue;
        // Controls without a tab stop are passed over: if "&Name" is followed by a group box
        // without WS_TABSTOP and then an edit field with it, Alt+N goes to the edit field.
        for (size_t j = i + 1; j < m_windows.size(); ++j) {
            if (m_windows[j]->Style() & WS_TABSTOP) {
                pStatic->Label()->setBuddy(m_windows[j]->Widget());
                break;
            }
        }
    }
}

// The order matters. The flag goes first, so that commands and focus events raised during teardown
// are dropped. The handles are released while the widgets still exist, because Release unlinks
// them, and the handle objects are destroyed last.
CDialogHost::~CDialogHost()
{
    m_bReleased = true;
    for (auto& pWindow : m_windows)
        pWindow->Release();
    m_pQtDialog.reset();
    m_windows.clear();
}

// If several controls share an id, as labels often do, the first in template order is returned.
// The dialog itself is skipped, so id 0 does not find it.
HWND__* CDialogHost::FindControl(int nId) const
{
    for (size_t i = 1; i < m_windows.size(); ++i) {
        if (m_windows[i]->Id() == nId)
            return m_windows[i].get();
    }
    return nullptr;
}

void CDialogHost::FocusFirstTabStop()
{
    for (size_t i = 1; i < m_windows.size(); ++i) {
        QWidget* pWidget = m_windows[i]->Widget();
        // isHidden is used and not isVisible, because before the dialog is on screen none of its
        // controls is visible.
        if ((m_windows[i]->Style() & WS_TABSTOP) && !pWidget->isHidden() && pWidget->isEnabled()) {
            // With the Tab reason an edit field selects its whole text, as if the user had tabbed
            // into it.
            pWidget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// If the dialog was ended before this call, for example while it was being set up, the event loop
// is not entered and the stored result is returned.
int CDialogHost::Exec()
{
    if (!m_bEnded)
        m_pQtDialog->exec();
    return m_nResult;
}

void CDialogHost::EndModal(int nResult)
{
    // Stored before the test, so a second call can still change the result although the dialog
    // closes only once.
    m_nResult = nResult;
    if (m_bEnded)
        return;
    m_bEnded = true;
    // A dialog that is not on screen has nothing to close; m_bEnded alone keeps Exec from starting
    // it.
    if (m_pQtDialog->isVisible())
        m_pQtDialog->EndModal(nResult);
}

// The single way to the dialog's OnCommand, for control notices as well as for Enter, Escape and
// the close box. Nothing is delivered once the dialog has ended or is being torn down.
void CDialogHost::SendCommand(int nId, UINT nCode, HWND__* pFrom)
{
    if (m_bEnded || m_bReleased)
        return;
    // A handler that opens a modal box lets events through while the box is
    // up; the same notice from the same control must not run it again.
    const std::pair<int, UINT> key(nId, nCode);
    // The key is the pair of id and code. While a click on button 5 is being handled, another
    // click from 5 is dropped, but one from button 6 still runs.
    if (std::find(m_inFlight.begin(), m_inFlight.end(), key) != m_inFlight.end()) {
        TRACE("notification %#x from control %d dropped: its handler is still running\n", nCode, nId);
        return;
    }
    m_inFlight.push_back(key);
    // The destructor removes the key on every way out, including an exception. It searches by
    // value, because notices nested inside the handler add and remove entries of their own.
    struct CInFlight {
        std::vector<std::pair<int, UINT>>& list;
        std::pair<int, UINT> key;
        ~CInFlight() { list.erase(std::find(list.begin(), list.end(), key)); }
    } inFlight{m_inFlight, key};

    try {
        // The sender's handle travels as the LPARAM. It is null if no control has the id, as with
        // Escape in a dialog without a Cancel button.
        m_rDialog.OnCommand(MAKEWPARAM(nId, nCode), reinterpret_cast<LPARAM>(pFrom));
    } catch (const CException& e) {
        // As the class library's window procedure does: report and go on.
        TRACE("notification %#x from control %d: %s\n", nCode, nId, e.GetMessageText().GetString());
        e.ReportError();
    } catch (...) {
        // Qt cannot carry an exception through its event loop: end the run
        // and let DoModal raise it.
        if (!m_pException)
            m_pException = std::current_exception();
        // Once the dialog has ended, further notices are dropped, so no other handler runs before
        // the exception is raised again.
        EndModal(-1);
    }
}

// Reduces Qt's focus events to moves between controls, with m_pFocus as the current one. When the
// user switches from field 3 to another program, the focus-out is ignored and m_pFocus stays at 3;
// coming back to 3 then matches and sends nothing. If the focus returns to field 4 instead, 3 gets
// its loss at that point and 4 its gain.
void CDialogHost::FocusEvent(HWND__* pWindow, bool bIn, Qt::FocusReason reason)
{
    if (m_bReleased)
        return;
    // A popup (a menu, a combo box's list) takes Qt's focus for a moment; an
    // inactive dialog keeps its focus control. Neither moves the focus
    // within the dialog.
    if (reason == Qt::PopupFocusReason)
        return;
    if (bIn) {
        if (m_pFocus == pWindow)
            return;
        // m_pFocus is updated before either notice, so a handler that moves the focus again starts
        // from the new state. The loss is reported before the gain.
        HWND__* pOld = std::exchange(m_pFocus, pWindow);
        if (pOld)
            pOld->OnFocusLost();
        pWindow->OnFocusGained();
        return;
    }
    // A focus-out from a control that is not the current one has been dealt with already, by the
    // gain of its successor.
    if (reason == Qt::ActiveWindowFocusReason || m_pFocus != pWindow)
        return;
    m_pFocus = nullptr;
    pWindow->OnFocusLost();
}

void CDialogHost::OnEnterKey()
{
    if (m_bEnded)
        return;
    // A focused push button is the one Enter presses.
    if (auto* pFocusButton = qobject_cast<QPushButton*>(QApplication::focusWidget())) {
        // The button must belong to this dialog's window and have a handle; the application's
        // focus can be in another window.
        if (pFocusButton->window() == m_pQtDialog.get() && AfxWindowOfWidget(pFocusButton)) {
            pFocusButton->click();
            return;
        }
    }
    const int nId = m_nDefaultButtonId != 0 ? m_nDefaultButtonId : IDOK;
    HWND__* pButton = FindControl(nId);
    // A default button that is disabled or hidden gives a beep and no command. A usable one is
    // clicked, so its notice takes the same path as a mouse click.
    if (auto* pQtButton = pButton ? qobject_cast<QAbstractButton*>(pButton->Widget()) : nullptr) {
        if (pQtButton->isEnabled() && pQtButton->isVisible())
            pQtButton->click();
        else
            QApplication::beep();
        return;
    }
    // Reached when the id has no button: a dialog without an OK button still gets the IDOK command
    // on Enter, with a null sender.
    SendCommand(nId, BN_CLICKED, pButton);
}

// Escape is sent as the Cancel command even if no control has that id.
void CDialogHost::OnEscapeKey()
{
    SendCommand(IDCANCEL, BN_CLICKED, FindControl(IDCANCEL));
}

void CDialogHost::OnCloseBox()
{
    HWND__* pCancel = FindControl(IDCANCEL);
    // A dialog can block its close box by disabling its Cancel button. Without such a control the
    // command is sent all the same.
    if (pCancel && pCancel->Widget() && !pCancel->Widget()->isEnabled()) {
        QApplication::beep();
        return;
    }
    SendCommand(IDCANCEL, BN_CLICKED, pCancel);
}
