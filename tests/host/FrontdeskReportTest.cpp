// What frontdesk says when it cannot connect: the driver's reason, and the
// way to make a missing database, on standard error and, on a display, in a
// message box; on the offscreen platform, where scripts run it, no box.
#include "ConnectFailure.h"

#include "tests/support/DbServers.h"
#include "tests/ui/UiTestHelpers.h"

#include <afx/afxdb.h>
#include <afx/afxwin.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using tolvane::test::DriverFor;
using tolvane::test::Engine;

// A real failed connection through the driver manager.
CDBException FailedConnection(const std::string& strConnect)
{
    CDatabase database;
    try {
        database.OpenEx(strConnect.c_str(), CDatabase::noOdbcDialog);
    } catch (const CDBException& e) {
        return e;
    }
    ADD_FAILURE() << "connected to " << strConnect;
    return CDBException();
}

struct CFailureCase {
    const char* pszName;
    std::string connect;
    std::vector<std::string> lines;  // each in the box and, after "frontdesk: ", on standard error
};

TEST(FrontdeskReport, TheReasonGoesToStandardErrorAndIntoTheBox)
{
    const std::string missing = "/tmp/frontdesk-missing-" + std::to_string(getpid()) + ".db";
    const CFailureCase kCases[] = {
        {"missing SQLite file",
         "Driver=" + DriverFor(Engine::SQLite) + ";Database=" + missing + ";",
         {"cannot connect: The database file \"" + missing + "\" does not exist",
          "a new database is made by: phonedb init --connect CONN (with --sample for the sample hotel)"}},
        {"no such driver, a password in the string",
         "Driver=/nonexistent/libnothing.so;PWD=Box-secret-1;",
         {"cannot connect: [unixODBC][Driver Manager]Can't open lib '/nonexistent/libnothing.so'"}},
    };
    for (const CFailureCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        const CDBException e = FailedConnection(c.connect);
        std::string boxText, boxCaption;
        std::vector<std::string> buttons;
        uitest::WhenMessageBoxShows([&](QMessageBox& box) {
            boxText = box.text().toStdString();
            boxCaption = box.windowTitle().toStdString();
            buttons = uitest::ButtonTexts(box);
            uitest::DismissMessageBox(box);
        });
        const std::string err = uitest::StandardErrorOf([&] { ReportConnectFailure(e, TRUE); });
        for (const std::string& line : c.lines) {
            EXPECT_NE(boxText.find(line), std::string::npos) << boxText;
            EXPECT_NE(err.find("frontdesk: " + line), std::string::npos) << err;
        }
        EXPECT_EQ(boxCaption, AfxGetAppName().str());
        EXPECT_EQ(buttons, std::vector<std::string>{"\xe7\xa1\xae\xe5\xae\x9a"});  // 确定
        EXPECT_EQ(boxText.find("Box-secret-1"), std::string::npos);
        EXPECT_EQ(err.find("Box-secret-1"), std::string::npos);
    }
}

TEST(FrontdeskReport, WithoutADisplayNoBoxOnlyStandardError)
{
    // The tests run on the offscreen platform: no one would see a box there.
    ASSERT_NE(AfxGetApp(), nullptr);
    EXPECT_FALSE(AfxGetApp()->HasDisplay());
    const CDBException e = FailedConnection("Driver=/nonexistent/libnothing.so;");
    bool bBoxShown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (QMessageBox* pBox = uitest::ActiveMessageBox()) {
            bBoxShown = true;
            uitest::DismissMessageBox(*pBox);
        }
    });
    probe.start(5);
    const std::string err = uitest::StandardErrorOf([&] { ReportConnectFailure(e, AfxGetApp()->HasDisplay()); });
    QCoreApplication::processEvents();
    EXPECT_FALSE(bBoxShown);
    EXPECT_NE(err.find("frontdesk: cannot connect: "), std::string::npos) << err;
}

}  // namespace
