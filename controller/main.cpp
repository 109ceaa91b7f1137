// phonectl: the phone-switch controller. Carries the desks' phoneCtrl queue
// out to the telephone exchange over a FIAS link and writes the exchange's
// answers back into phoneCtrl and phoneRoom. See --help.
//
// Exit status: 0 stopped, 1 it cannot work with the database it was given,
// 2 a usage or configuration mistake.
#include "Config.h"
#include "ConnectOptions.h"
#include "Controller.h"
#include "CoreDumps.h"
#include "OptionReader.h"

#include "TolvaneVersion.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace {

std::atomic<bool> g_bStop{false};
// The self-pipe: a signal wakes the controller's waits at once.
int g_wake[2] = {-1, -1};

void OnSignal(int)
{
    g_bStop = true;
    if (g_wake[1] >= 0) {
        char ch = 1;
        ssize_t n = write(g_wake[1], &ch, 1);
        (void)n;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // phonectl holds the database's password: it leaves no core dump.
    try {
        TurnOffCoreDumps();
    } catch (const std::system_error& e) {
        std::cerr << "phonectl: " << e.what() << "\n";
        return 1;
    }
    if (TolvaneVersionRequested(argc, argv, "phonectl"))
        return 0;
    phonectl::ControllerConfig config;
    try {
        config = phonectl::ReadConfig(argc, argv);
    } catch (const phonectl::ConfigError& e) {
        // The mistake and a pointer to --help, not the whole help.
        return ReportUsageError("phonectl", e);
    }
    if (config.bHelp) {
        std::cout << phonectl::kUsage << kConnectOptionsHelp << phonectl::kUsageEnd;
        return 0;
    }
    // Wakeup texts are read the way the desks read them: in their locale.
    if (!config.deskLocale.empty())
        setenv("LC_ALL", config.deskLocale.c_str(), 1);

    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::cerr << "phonectl: cannot make a pipe for signals\n";
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Each line of what comes (a batch's lines come at once) led by the
    // program's name, in one write.
    phonectl::CController controller(std::move(config), [](const std::string& lines) {
        std::string out;
        out.reserve(lines.size() + 64);
        for (size_t at = 0; at <= lines.size();) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos)
                end = lines.size();
            out.append("phonectl: ").append(lines, at, end - at).append("\n");
            at = end + 1;
        }
        std::cerr << out << std::flush;
    });
    return controller.Run(g_bStop, g_wake[0]);
}
