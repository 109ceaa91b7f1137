// The dialog as a plain Qt program builds it: the same labels, lists and
// fields at the same places, the fixed list items, the extensions and
// grades sorted once with the user's collation and given to addItems, and
// a picked extension's stored state shown in the widgets.
#pragma once

#include "bench/goals/GoalRun.h"

#include <QCollator>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace goals {

// One phoneRoom row, as the form shows it.
struct RoomState {
    int checkStatus = 0, gradeStatus = 0, keyStatus = 0, dndStatus = 0, mwStatus = 0, wakeupStatus = 0;
    QString keyword, roomStatus;
    QDateTime wakeup;
};

class PlainForm : public QDialog {
public:
    PlainForm()
    {
        setWindowTitle(QString::fromUtf8("按主叫号设置"));
        setFixedSize(372, 384);
        const char* labels[] = {"主叫号：", "IN/OUT：", "等    级：", "叫    醒：", "留    言：", "不打扰：",
                                "换    房：", "密    码：", "房    态：", "信    息：", "操作员：", "口    令："};
        for (int i = 0; i < 12; ++i)
            (new QLabel(QString::fromUtf8(labels[i]), this))->setGeometry(36, 20 + 28 * i, 66, 16);
        maincode = Combo(0, true);
        check = Combo(1, false);
        grade = Combo(2, false);
        wakeup = Edit(3);
        message = Combo(4, false);
        dnd = Combo(5, false);
        newRoom = Edit(6);
        keyword = Edit(7);
        roomStatus = Combo(8, false);
        info = Edit(9);
        op = Edit(10);
        password = Edit(11);
        password->setEchoMode(QLineEdit::Password);
        auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
        ok->setGeometry(250, 14, 92, 28);
        ok->setDefault(true);
        (new QPushButton(QString::fromUtf8("取消"), this))->setGeometry(250, 48, 92, 28);
        check->addItems({"0 - Check Out", "1 - Check In"});
        message->addItems({QString::fromUtf8("0 - 取消"), QString::fromUtf8("1 - 设置")});
        dnd->addItems({QString::fromUtf8("0 - 取消"), QString::fromUtf8("1 - 设置")});
        roomStatus->addItems({"OOO", "VCI", "VCP", "VDI", "VDP", "OCI", "OCP", "ODI", "ODP", "A"});
        for (QComboBox* c : {check, message, dnd, roomStatus})
            c->setCurrentIndex(-1);
    }

    // Sorts once, as the sorted lists order their items, and fills the lists.
    void Fill(QStringList rooms, QStringList grades)
    {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        SortByKeys(collator, rooms);
        SortByKeys(collator, grades);
        maincode->addItems(rooms);
        maincode->setCurrentIndex(-1);
        grade->addItems(grades);
        grade->setCurrentIndex(-1);
    }

    void Show(const RoomState& r, const QString& operatorName)
    {
        for (QLineEdit* e : {wakeup, newRoom, keyword, info, password})
            e->clear();
        op->setText(operatorName);
        check->setCurrentIndex(r.checkStatus);
        grade->setCurrentIndex(r.gradeStatus - 1);
        message->setCurrentIndex(r.mwStatus);
        dnd->setCurrentIndex(r.dndStatus);
        if (r.keyStatus)
            keyword->setText(r.keyword);
        if (r.wakeupStatus)
            wakeup->setText(r.wakeup.toString("MM-dd-yyyy HH:mm:ss"));
        roomStatus->setCurrentIndex(roomStatus->findText(r.roomStatus, Qt::MatchFixedString));
    }

    QComboBox *maincode, *check, *grade, *message, *dnd, *roomStatus;
    QLineEdit *wakeup, *newRoom, *keyword, *info, *op, *password;

private:
    // Sorts texts in the collator's order, equal ones kept in their order:
    // each text's sort key made once (as Qt advises for sorting many
    // strings), then the keys compared.
    static void SortByKeys(const QCollator& collator, QStringList& texts)
    {
        std::vector<std::pair<QCollatorSortKey, int>> keys;
        keys.reserve(static_cast<size_t>(texts.size()));
        for (int i = 0; i < texts.size(); ++i)
            keys.emplace_back(collator.sortKey(texts[i]), i);
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        QStringList sorted;
        sorted.reserve(texts.size());
        for (const auto& key : keys)
            sorted.push_back(std::move(texts[key.second]));
        texts = std::move(sorted);
    }

    QComboBox* Combo(int row, bool editable)
    {
        auto* c = new QComboBox(this);
        c->setEditable(editable);
        if (editable) {
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
        }
        c->setGeometry(104, 14 + 28 * row, 118, 24);
        return c;
    }
    QLineEdit* Edit(int row)
    {
        auto* e = new QLineEdit(this);
        e->setGeometry(104, 14 + 28 * row, 118, 24);
        return e;
    }
};

// Runs the form modally: once it is ready with all its extensions, reports
// that moment and the picks' mean (GoalRun.h), then closes it.
inline void RunAndReport(PlainForm& form, const RunOptions& options, Clock::time_point start)
{
    form.show();
    form.activateWindow();
    WhenReady([&] { return &form; }, [&] { return form.maincode; }, options.nRooms,
              [&] {
                  const long long readyNs = MonotonicNs();
                  const double readyMs = MillisecondsSince(start);
                  const double pickMs = TimePicks(form.maincode, options.nPicks);
                  Report(readyMs, pickMs, readyNs);
                  form.reject();
              });
    form.exec();
}

} // namespace goals
