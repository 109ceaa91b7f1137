// phonectl's settings for its link row and alerts: controller_name,
// link_alert_s and wakeup_overdue_min, their defaults and their refusals.
#include "controller/Config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Prepends the two connection settings to the lines under test and hands the file to ReadConfig as
// a command line would.
phonectl::ControllerConfig ReadWith(const std::string& lines)
{
    // The process id keeps test programs running side by side from sharing a file.
    const std::string path = "/tmp/phonectl-outcome-settings-" + std::to_string(getpid());
    // The unnamed stream closes at the end of this statement, so the text is on file before
    // ReadConfig opens it.
    std::ofstream(path) << "connect = DSN=x\nexchange = 127.0.0.1:5010\n" << lines;
    chmod(path.c_str(), 0600);
    std::vector<std::string> args = {"phonectl", "--config", path};
    // These pointers lead into the strings of args, which must stay unchanged until ReadConfig
    // returns.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // Removes the file even when ReadConfig throws, as it does for each refused line.
    struct Remove {
        std::string path;
        ~Remove() { unlink(path.c_str()); }
    } remove{path};
    return phonectl::ReadConfig(static_cast<int>(argv.size()), argv.data());
}

TEST(OutcomeSettings, DefaultsAndValues)
{
    phonectl::ControllerConfig c = ReadWith("");
    EXPECT_EQ(c.controllerName, "");
    EXPECT_EQ(c.nLinkAlertS, 60);
    EXPECT_EQ(c.nWakeupOverdueMin, 10);
    c = ReadWith("controller_name = 前台 1\nlink_alert_s = 5\nwakeup_overdue_min = 3\n");
    EXPECT_EQ(c.controllerName, "前台 1");
    EXPECT_EQ(c.nLinkAlertS, 5);
    EXPECT_EQ(c.nWakeupOverdueMin, 3);
}

TEST(OutcomeSettings, MistakesAreRefusedWithTheirKey)
{
    // A blank controller_name is refused, although leaving the key out gives an empty name.
    for (const char* line : {"controller_name =  \n", "link_alert_s = 0\n", "link_alert_s = soon\n",
                             "wakeup_overdue_min = -1\n", "wakeup_overdue_min = 100000\n"}) {
        SCOPED_TRACE(line);
        // The key is the text before the first space: "link_alert_s = 0" gives "link_alert_s".
        const std::string key = std::string(line).substr(0, std::string(line).find(' '));
        try {
            ReadWith(line);
            ADD_FAILURE() << "accepted";
        } catch (const phonectl::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
}

}  // namespace
