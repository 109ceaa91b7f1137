// COMBOBOX: a drop-down list, with an editable text (CBS_DROPDOWN) or
// without (CBS_DROPDOWNLIST), sorted (CBS_SORT) or in the order of adding.
#pragma once

#include <QAbstractListModel>
#include <QComboBox>

#include <afx/module/DialogTemplate.h>
#include <afx/ui/Controls.h>

#include "CollationKeys.h"
#include "ItemPositions.h"
#include "QtWindow.h"
#include "ShownText.h"

#include <functional>
#include <vector>

// The items that Qt shows: a copy of the window's list, handed over in one
// piece after a batch of changes.
class CComboItemModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Publish(std::vector<QString> items);

private:
    std::vector<QString> m_rows;
};

class CComboWindow;

class CQtComboBox : public CQtControl<QComboBox> {
public:
    CQtComboBox(HWND__* pWindow, QWidget* pParent);
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    CComboWindow* ComboWindow() const;
};

// A combo box. The list lives here, sorted when the style asks for it; Qt's
// model receives it after each batch of changes (at the next event of the
// widget, the next call that needs Qt's state, or the next turn of the event
// loop), so that filling a list one AddString at a time costs one model
// reset instead of one insertion per item.
class CComboWindow : public CQtWindow<QComboBox, CComboBox, &QComboBox::currentText, &QComboBox::setCurrentText> {
public:
    CComboWindow(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);
    static std::unique_ptr<HWND__> Make(CDialogHost* pHost, const CDialogItemTemplate& item, QWidget* pParent);

    CString GetText() const override;
    void SetText(const CString& str) override;
    void BeforeWidgetEvent() override { Flush(); }
    void ApplyDeferred() override { Flush(); }
    void Release() override;
    void Place(const QRect& rect, const QFontMetrics& fm) override;

    int AddString(const CString& str);
    int InsertString(int nIndex, const CString& str);
    int DeleteString(int nIndex);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_order.size()); }
    int GetCurSel();
    // Inside a handler the selection reaches the widget when the handler
    // returns (DeferredUpdates.h); GetCurSel and GetText read it at once.
    int SetCurSel(int nSelect);
    // An item as shown, and as the program added it (its bytes, see CShownText).
    const QString* Item(int nIndex) const;
    CString ItemText(int nIndex) const;
    int Find(int nStartAfter, const QString& str, bool bExact) const;

    bool IsEditable() const { return m_bEditable; }
    // Hands the batched changes to Qt's model, keeping the selection and the
    // editable text, and then a selection the program set meanwhile.
    void Flush();

    // Qt selects an item whose text equals the typed text when the edit part
    // finishes editing (Enter, leaving the box). That is no choice of the
    // user's: while it runs, no selection notice is sent and the selection
    // is put back.
    void WhileFinishingEdit(const std::function<void()>& fn);

private:
    void MarkChanged();
    void OnActivated();
    void OnTextEdited();
    void ClearSelectionKeepText();
    void ShowTextFromItsStart();
    // Selects nSelect (-1: none) in the widget, the edit part showing its text.
    void ShowSelection(int nSelect);
    // Puts text at nIndex (0 <= nIndex <= GetCount()); a sorted list has its key already.
    int Insert(int nIndex, CShownText text);
    bool IsPending() const { return m_bChanged || m_bSelPending; }
    // The Qt combo box; null once the dialog has been taken down.
    QComboBox* Combo() const { return QtWidget(); }

    CComboItemModel* m_pModel = nullptr;  // owned by the widget
    bool m_bSorted;
    bool m_bEditable;
    // The order of a sorted list: the collation of the user's locale
    // (LC_ALL, LC_COLLATE or LANG), letter case ignored, one key per text in
    // m_texts (CollationKeys.h). Look-ups by text (Find) compare texts as
    // they are, letter case ignored, so that texts the collation only deems
    // alike (full-width and ASCII digits) stay apart.
    CCollationKeys m_keys;
    const CShownText& ItemAt(int nIndex) const { return m_texts[static_cast<size_t>(m_order[static_cast<size_t>(nIndex)])]; }
    const QString& At(int nIndex) const { return ItemAt(nIndex).Shown(); }

    // The list: m_order[position] indexes the item's text in m_texts, so
    // that an insertion anywhere moves small indices, and only a few of them
    // (ItemPositions.h).
    std::vector<CShownText> m_texts;
    CShownText m_editShown;    // the edit part's text as the program set it
    CItemPositions m_order;
    size_t m_nDeleted = 0;     // texts in m_texts that no position uses
    bool m_bChanged = false;     // the list differs from what Qt shows
    bool m_bSelPending = false;  // the selection the program set is not shown yet
    int m_nPendingSel = -1;      // the selection while either is pending
    int m_nFinishingEdit = 0;
};
