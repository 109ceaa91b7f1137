// demo-session: the front desk's typical run, scripted, for `make demo` on a
// machine without a display.
//
//   demo-session [--connect CONN | --connect-file FILE] --operator NAME --screenshot FILE.png [Qt options]
//
// The connection is taken as frontdesk takes it: --connect, --connect-file,
// TOLVANE_CONNECT, else the data source vorlenphone.
//
// Reads the operator's pass word from standard input (one line), opens the
// dialog on CONN and drives it through real key events: picks extension
// 8101, sets do-not-disturb, types a wakeup time, the operator's name and
// pass word, saves a screenshot of the dialog and confirms with Enter.
#include <afx/afxwin.h>
#include <afx/afxdb.h>
#include <afx/ui/QtBridge.h>

#include "phone/Quenby/FunSet.h"
#include "ConnectSource.h"

#include <afx/core/MessageBox.h>
#include "phone/Quenby/resource.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

struct CDemoOptions {
    std::optional<std::string> connect;
    std::optional<std::string> connectFile;
    CString strOperator = "demo";
    QString screenshot;
};

QWidget* Control(const CWnd& dlg, int nId)
{
    CWnd* pControl = dlg.GetDlgItem(nId);
    return pControl ? AfxWidgetFromHandle(pControl->GetSafeHwnd()) : nullptr;
}

// Drops a list down and picks the item with the given text by keyboard.
void Pick(const CWnd& dlg, int nId, const QString& text)
{
    auto* pCombo = qobject_cast<QComboBox*>(Control(dlg, nId));
    const int nIndex = pCombo->findText(text);
    pCombo->showPopup();
    QAbstractItemView* pView = pCombo->view();
    if (!QTest::qWaitFor([&] { return pView->isVisible(); }, 2000))
        std::fprintf(stderr, "demo-session: the list %d did not drop down\n", nId);
    QTest::keyClick(pView, Qt::Key_Home);
    for (int i = 0; i < nIndex; ++i)
        QTest::keyClick(pView, Qt::Key_Down);
    QTest::keyClick(pView, Qt::Key_Return);
    // The offscreen platform has no window manager to hand the activation
    // back from the closed drop-down; a desktop does this itself.
    QWidget* pWindow = pCombo->window();
    if (!QTest::qWaitFor([&] { return !pView->isVisible(); }, 2000))
        std::fprintf(stderr, "demo-session: the list %d stayed open\n", nId);
    QApplication::processEvents();
    if (!pWindow->isActiveWindow())
        pWindow->activateWindow();
    if (!QTest::qWaitForWindowActive(pWindow, 2000))
        std::fprintf(stderr, "demo-session: the dialog is not active again\n");
}

void Type(const CWnd& dlg, int nId, const QString& text)
{
    QWidget* pField = Control(dlg, nId);
    QTest::mouseClick(pField, Qt::LeftButton);
    QTest::keyClicks(pField, text);
}

void Script(CFuncSet& dlg, const CDemoOptions& options, const QString& password)
{
    auto* pWindow = qobject_cast<QDialog*>(AfxWidgetFromHandle(dlg.GetSafeHwnd()));
    Pick(dlg, IDC_COMBO1, "8101");
   
    Pick(dlg, IDC_COMBO_DND, QString::fromUtf8("1 - 设置"));
    const QString wakeup = QDateTime::currentDateTime().addDays(1).toString("MM-dd-yyyy") + " 07:00:00";
    Type(dlg, IDC_EDIT4, wakeup);
    // The field is narrower than the time; the operator goes back to check
    // the date, so that the picture shows the time from its start.
    QTest::keyClick(Control(dlg, IDC_EDIT4), Qt::Key_Home);
    Type(dlg, IDC_EDIT_OPERATOR, QString::fromUtf8(options.strOperator.GetString()));
    Type(dlg, IDC_EDIT_PASSWORD, password);
    QTest::qWait(50);
    if (!options.screenshot.isEmpty() && !pWindow->grab().save(options.screenshot))
        std::fprintf(stderr, "demo-session: cannot save %s\n", options.screenshot.toLocal8Bit().constData());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

int main(int argc, char** argv)
{
    CDemoOptions options;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connect") == 0 && i + 1 < argc)
            options.connect = argv[++i];
        else if (std::strcmp(argv[i], "--connect-file") == 0 && i + 1 < argc)
            options.connectFile = argv[++i];
        else if (std::strcmp(argv[i], "--operator") == 0 && i + 1 < argc)
            options.strOperator = argv[++i];
        else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            options.screenshot = QString::fromLocal8Bit(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    int nArgs = static_cast<int>(rest.size());
    rest.push_back(nullptr);

    std::string line;
    std::getline(std::cin, line);
    QString password = QString::fromUtf8(line.c_str());
    std::fill(line.begin(), line.end(), '\0');

    CString strConnect;
    try {
        strConnect = ResolveConnect(options.connect, options.connectFile).value_or("ODBC;DSN=vorlenphone");
    } catch (const CConnectSourceError& e) {
        std::fprintf(stderr, "demo-session: %s\n", e.what());
        return 2;
    }

    CWinApp app("demo-session");
    if (!app.InitApplication(nArgs, rest.data()))
        return 2;
    // As on the desk: driver errors come in boxes with the dialog's notice caption.
    AfxSetAppName("\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf");  // 提示信息

    CDatabase database;
    try {
        database.OpenEx(strConnect, CDatabase::noOdbcDialog);
    } catch (const CDBException& e) {
        std::fprintf(stderr, "demo-session: %s\n", e.m_strError.GetString());
        return 2;
    }

    INT_PTR nResult;
    {
        CFuncSet dlg(&database, options.strOperator, 0, NULL);
        // Starts the script once the dialog is up and active.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* pWindow = qobject_cast<QDialog*>(AfxWidgetFromHandle(dlg.GetSafeHwnd()));
            if (!pWindow || !pWindow->isVisible() || !pWindow->isActiveWindow())
                return;
            poll.stop();
            Script(dlg, options, password);
        });
        poll.start(20);
        // A message box that comes up is printed and dismissed with its OK
        // button, so that the scripted run always ends.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, &boxes, [] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox || !pBox->isVisible())
                return;
            std::fprintf(stderr, "demo-session: message box \"%s\": %s\n", pBox->windowTitle().toUtf8().constData(),
                         pBox->text().toUtf8().constData());
            QTest::keyClick(pBox, Qt::Key_Return);
        });
        boxes.start(50);
        nResult = dlg.DoModal();
    }
    password.fill(QChar(0));
    std::puts(nResult == IDOK ? "IDOK" : nResult == IDCANCEL ? "IDCANCEL" : "the dialog could not run");
    return nResult == IDOK ? 0 : nResult == IDCANCEL ? 1 : 2;
}
