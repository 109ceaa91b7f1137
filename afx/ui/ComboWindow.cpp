#include "private/ComboWindow.h"

#include "private/DeferredUpdates.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <afx/core/Trace.h>
#include <afx/ui/WindowStyles.h>

#include <algorithm>
#include <utility>

int CComboItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant CComboItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_rows.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows[static_cast<size_t>(index.row())];
    return QVariant();
}

void CComboItemModel::Publish(std::vector<QString> items)
{
    beginResetModel();
    m_rows = std::move(items);
    endResetModel();
}

CQtComboBox::CQtComboBox(HWND__* pWindow, QWidget* pParent) : CQtControl<QComboBox>(pWindow, pParent) {}

CComboWindow* CQtComboBox::ComboWindow() const
{
    return static_cast<CComboWindow*>(m_pWindow);
}

void CQtComboBox::showPopup()
{
    if (m_pWindow)
        ComboWindow()->Flush();
    QComboBox::showPopup();
}

void CQtComboBox::keyPressEvent(QKeyEvent* e)
{
    const bool bEnter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (m_pWindow && bEnter)
        ComboWindow()->WhileFinishingEdit([&] { QComboBox::keyPressEvent(e); });
    else
        QComboBox::keyPressEvent(e);
}

void CQtComboBox::focusOutEvent(QFocusEvent* e)
{
    if (m_pWindow)
        ComboWindow()->WhileFinishingEdit([&] { CQtControl<QComboBox>::focusOutEvent(e); });
    else
        CQtControl<QComboBox>::focusOutEvent(e);
}

CComboWindow::CComboWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
    : CQtWindow(pHost, item.wId, item.dwStyle)
    , m_bSorted((item.dwStyle & CBS_SORT) != 0)
    , m_bEditable((item.dwStyle & CBS_TYPEMASK) != CBS_DROPDOWNLIST)
{
    if ((item.dwStyle & CBS_TYPEMASK) == CBS_SIMPLE)
        TRACE("COMBOBOX %u: a simple combo box is drawn as a drop-down with an editable text\n", item.wId);
    QComboBox* pCombo = CreateWidget<CQtComboBox>(pParent);
    m_pModel = new CComboItemModel(pCombo);
    pCombo->setModel(m_pModel);
    pCombo->setEditable(m_bEditable);
    if (m_bEditable) {
        // Without these a Qt combo box completes typed text from its items
        // and adds what is typed to the list.
        pCombo->setCompleter(nullptr);
        pCombo->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(pCombo->lineEdit(), &QLineEdit::textEdited, pCombo, [this] { OnTextEdited(); });
    }
    // The size comes from the template; nothing needs to measure the items.
    pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* pView = qobject_cast<QListView*>(pCombo->view()))
        pView->setUniformItemSizes(true);
    pCombo->setCurrentIndex(-1);
    QObject::connect(pCombo, &QComboBox::activated, pCombo, [this] { OnActivated(); });
}

std::unique_ptr<HWND__> CComboWindow::Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent)
{
    return std::make_unique<CComboWindow>(pHost, item, pParent);
}

void CComboWindow::Place(const QRect& rect, const QFontMetrics& fm)
{
    QComboBox* pCombo = Combo();
    if (!pCombo)
        return;
    // A combo box's height in the template is its height with the list
    // dropped down; the rest of it is the list.
    const int nClosed = pCombo->sizeHint().height();
    const int nItem = std::max(1, fm.height());
    pCombo->setMaxVisibleItems(std::max(1, (rect.height() - nClosed) / nItem));
    pCombo->setGeometry(rect.x(), rect.y(), rect.width(), nClosed);
}

void CComboWindow::Release()
{
    HWND__::Release();
    m_bChanged = false;
    m_bSelPending = false;
}

void CComboWindow::MarkChanged()
{
    if (m_bChanged)
        return;
    if (!m_bSelPending)
        m_nPendingSel = Combo() ? Combo()->currentIndex() : -1;
    m_bChanged = true;
    if (Combo())
        QTimer::singleShot(0, Combo(), [this] { Flush(); });
}

void CComboWindow::Flush()
{
    if (!IsPending() || !Combo())
        return;
    if (m_bChanged) {
        m_bChanged = false;
        QString strEdit;
        int nCursor = 0;
        if (m_bEditable) {
            strEdit = Combo()->lineEdit()->text();
            nCursor = Combo()->lineEdit()->cursorPosition();
        }
        std::vector<QString> rows;
        rows.reserve(m_order.size());
        m_order.ForEach([&](int nText) { rows.push_back(m_texts[static_cast<size_t>(nText)].Shown()); });
        m_pModel->Publish(std::move(rows));
        // A reset model makes Qt select its first item and empty the edit part.
        Combo()->setCurrentIndex(m_nPendingSel);
        if (!m_bSelPending && m_bEditable && Combo()->lineEdit()->text() != strEdit) {
            Combo()->lineEdit()->setText(strEdit);
            Combo()->lineEdit()->setCursorPosition(nCursor);
        }
    }
    if (m_bSelPending) {
        m_bSelPending = false;
        ShowSelection(m_nPendingSel);
    }
}

namespace {

// Comparisons of whole texts before a search compares keys.
constexpr int kDirectComparisons = 6;

}  // namespace

int CComboWindow::AddString(const CString& str)
{
    if (!m_bSorted)
        return InsertString(-1, str);
    // By the user's collation, letter case ignored, and after the items
    // that compare equal, as a sorted Windows list places it.
    // The first few comparisons compare the two texts: they settle rows
    // that come in the list's order, or next to the row before, which a
    // key would cost more than. A longer search goes on by keys, each made
    // the first time it is needed.
    CShownText text(str);
    const QString& shown = text.Shown();
    const size_t nNew = m_texts.size();
    m_keys.Add();
    int nDirect = kDirectComparisons;
    const size_t nPos = m_order.InsertionPoint([&](int nText) {
        const size_t nOther = static_cast<size_t>(nText);
        const QString& other = m_texts[nOther].Shown();
        if (nDirect > 0) {
            --nDirect;
            return m_keys.Compare(shown, other) < 0;
        }
        return m_keys.Less(nNew, shown, nOther, other);
    });
    return Insert(static_cast<int>(nPos), std::move(text));
}

int CComboWindow::InsertString(int nIndex, const CString& str)
{
    if (nIndex == -1)
        nIndex = GetCount();
    if (nIndex < 0 || nIndex > GetCount())
        return CB_ERR;
    if (m_bSorted)
        m_keys.Add();
    return Insert(nIndex, CShownText(str));
}

int CComboWindow::Insert(int nIndex, CShownText text)
{
    MarkChanged();
    m_texts.push_back(std::move(text));
    m_order.Insert(static_cast<size_t>(nIndex), static_cast<int>(m_texts.size() - 1));
    if (m_nPendingSel >= nIndex)
        ++m_nPendingSel;
    return nIndex;
}

int CComboWindow::DeleteString(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CB_ERR;
    MarkChanged();
    m_order.Erase(static_cast<size_t>(nIndex));
    // Texts no position uses are dropped once they outnumber the items.
    if (++m_nDeleted > m_order.size()) {
        std::vector<CShownText> texts;
        std::vector<int> kept;
        texts.reserve(m_order.size());
        kept.reserve(m_order.size());
        m_order.ForEach([&](int& nText) {
            kept.push_back(nText);
            texts.push_back(std::move(m_texts[static_cast<size_t>(nText)]));
            nText = static_cast<int>(texts.size() - 1);
        });
        m_texts = std::move(texts);
        if (m_bSorted)
            m_keys.Keep(kept);
        m_nDeleted = 0;
    }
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
    m_keys.Clear();
    m_order.Clear();
    m_nDeleted = 0;
    m_nPendingSel = -1;
    Flush();
    if (Combo() && m_bEditable)
        Combo()->lineEdit()->clear();
}

int CComboWindow::GetCurSel()
{
    if (!Combo())
        return CB_ERR;
    if (m_bSelPending)
        return m_nPendingSel;
    Flush();
    return Combo()->currentIndex();
}

int CComboWindow::SetCurSel(int nSelect)
{
    if (!Combo())
        return CB_ERR;
    const int nSel = nSelect < 0 || nSelect >= GetCount() ? -1 : nSelect;
    if (CDeferredUpdates::Deferring()) {
        m_nPendingSel = nSel;
        m_bSelPending = true;
        CDeferredUpdates::Add(this);
    } else {
        Flush();
        ShowSelection(nSel);
    }
    return nSel == -1 ? CB_ERR : nSel;
}

void CComboWindow::ShowSelection(int nSelect)
{
    QLineEdit* pEdit = m_bEditable ? Combo()->lineEdit() : nullptr;
    if (nSelect == -1) {
        if (Combo()->currentIndex() != -1)
            Combo()->setCurrentIndex(-1);
        // Taking the selection away empties the edit part, unless the
        // list had none; clearing an empty edit part lays it out anew.
        if (pEdit && !pEdit->text().isEmpty())
            pEdit->clear();
        return;
    }
    if (Combo()->currentIndex() != nSelect)
        Combo()->setCurrentIndex(nSelect);
    const QString& strItem = At(nSelect);
    if (pEdit && pEdit->text() != strItem)
        pEdit->setText(strItem);
    ShowTextFromItsStart();
}

const QString* CComboWindow::Item(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return nullptr;
    return &At(nIndex);
}

CString CComboWindow::ItemText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    return ItemAt(nIndex).Stored();
}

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
    if (!Combo())
        return CString();
    const int nSel = IsPending() ? m_nPendingSel : Combo()->currentIndex();
    if (m_bEditable) {
        if (m_bSelPending)
            return nSel == -1 ? m_editShown.Read(QString()) : ItemText(nSel);
        // The edit part shows the selected item's text, or what the program
        // set, or what the operator typed: each reads as it came.
        const QString text = Combo()->lineEdit()->text();
        if (const QString* pItem = Item(nSel); pItem && *pItem == text)
            return ItemText(nSel);
        return m_editShown.Read(text);
    }
    return ItemText(nSel);
}

void CComboWindow::SetText(const CString& str)
{
    Flush();
    if (!Combo())
        return;
    m_editShown = CShownText(str);
    const QString text = m_editShown.Shown();
    if (m_bEditable) {
        // A text set from the program names no item.
        Combo()->setCurrentIndex(-1);
        Combo()->lineEdit()->setText(text);
        ShowTextFromItsStart();
        return;
    }
    // Without an edit part the text can only be an item's: select it.
    const int nIndex = Find(-1, text, true);
    if (nIndex == CB_ERR)
        TRACE("COMBOBOX %d: no item \"%s\" to show\n", Id(), str.GetString());
    else
        Combo()->setCurrentIndex(nIndex);
}

void CComboWindow::ShowTextFromItsStart()
{
    // As in an edit field: the program's text shows from its first
    // character, unless the operator is typing in the box.
    if (m_bEditable && Combo() && !Combo()->hasFocus())
        Combo()->lineEdit()->home(false);
}

void CComboWindow::WhileFinishingEdit(const std::function<void()>& fn)
{
    const int nBefore = Combo()->currentIndex();
    const QString strBefore = Combo()->currentText();
    ++m_nFinishingEdit;
    fn();
    --m_nFinishingEdit;
    if (Combo() && m_bEditable && Combo()->currentIndex() != nBefore) {
        Combo()->setCurrentIndex(nBefore);
        if (Combo()->lineEdit()->text() != strBefore)
            Combo()->lineEdit()->setText(strBefore);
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
    if (!Combo())
        return;
    AfxRemoveZeroCharacters(Combo()->lineEdit());
    // Typing in the edit part leaves the list without a selection, while
    // the typed text stays.
    if (Combo()->currentIndex() != -1)
        ClearSelectionKeepText();
}

void CComboWindow::ClearSelectionKeepText()
{
    QLineEdit* pEdit = Combo()->lineEdit();
    const QString strText = pEdit->text();
    const int nCursor = pEdit->cursorPosition();
    Combo()->setCurrentIndex(-1);
    pEdit->setText(strText);
    pEdit->setCursorPosition(nCursor);
}
