// fias-exchange: a simulated telephone exchange that speaks FIAS, for tests
// and the demo.
//
//   fias-exchange (--connect HOST:PORT | --listen HOST:PORT) [options]
//
// It keeps every extension's state from the records it receives and logs
// one line per record on standard error. Commands on standard input, one a
// line: "dial EXT CODE" (a maid dials room status CODE), "resync" (asks for
// the state again), "end" (ends the link with LE), "drop" (closes it at
// once), "state" (prints every extension's state), "quit".
#include "Exchange.h"

#include "TolvaneVersion.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const char kUsage[] =
    "usage: fias-exchange (--connect HOST:PORT | --listen HOST:PORT) [options]\n"
    "  --connect HOST:PORT   connect to the front office there (again after the link drops)\n"
    "  --listen HOST:PORT    wait for the front office to connect (port 0: any free port)\n"
    "  --describe TYPES      the record types to ask for in LR records, comma-separated\n"
    "                        (default GI,GO,GC,RE,WR,WC,WA,XL,DR,DS,DE)\n"
    "  --end-after N         end the link with LE after N guest and room records\n"
    "  --drop-after N        close the link at once after N guest and room records\n"
    "  --refuse TYPES        do not apply these record types; a refused WR gets WA|ASUR\n"
    "  --answer-delay MS     wait this long before answering a wakeup request\n"
    "  --answer STATUS       what a wakeup answer says (default OK; NR no answer, BY busy)\n"
    "  --no-resync           do not ask for a resync when the first link starts\n"
    "  --version\n"
    "commands on standard input: dial EXT CODE | resync | end | drop | state | quit\n";

volatile sig_atomic_t g_bStop = 0;

void OnSignal(int)
{
    g_bStop = 1;
}

std::set<std::string> SplitTypes(const std::string& text)
{
    std::set<std::string> types;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            types.insert(item);
    return types;
}

int Number(const std::string& option, const char* text)
{
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        if (used == std::strlen(text) && value >= 0)
            return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument(option + " needs a number, not '" + text + "'");
}

void PrintState(const fias::CExchange& exchange)
{
    for (const auto& [ext, s] : exchange.State()) {
        std::cout << ext << " checked-in=" << (s.bCheckedIn ? 1 : 0) << " cos=" << s.nClassOfService
                  << " dnd=" << s.nDnd << " lamp=" << s.nLamp << " rs=" << s.nRoomStatus
                  << " wakeup=" << (s.wakeup.empty() ? "-" : s.wakeup) << " messages=" << s.messages.size() << "\n";
    }
    std::cout.flush();
}

// Runs one command line; false for quit.
bool RunCommand(fias::CExchange& exchange, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word.empty())
        return true;
    if (word == "quit")
        return false;
    if (word == "dial") {
        std::string ext;
        int code = 0;
        if (in >> ext >> code)
            exchange.Dial(ext, code);
        else
            std::cerr << "fias-exchange: usage: dial EXT CODE\n";
    } else if (word == "resync") {
        exchange.RequestResync();
    } else if (word == "end" || word == "drop") {
        exchange.EndLinks(word == "drop");
    } else if (word == "state") {
        PrintState(exchange);
    } else {
        std::cerr << "fias-exchange: unknown command '" << word << "'\n";
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (TolvaneVersionRequested(argc, argv, "fias-exchange"))
        return 0;
    fias::ExchangeOptions options;
    options.log = [](const std::string& line) { std::cerr << "fias-exchange: " << line << std::endl; };
    bool bListen = false;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            auto value = [&]() -> const char* {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--connect") {
                options.connectTo.push_back(fias::ParseEndpoint(value()));
            } else if (arg == "--listen") {
                options.listenAt = fias::ParseEndpoint(value());
                bListen = true;
            } else if (arg == "--describe") {
                options.describe = SplitTypes(value());
            } else if (arg == "--end-after" || arg == "--drop-after") {
                options.nEndAfter = Number(arg, value());
                options.bAbrupt = arg == "--drop-after";
            } else if (arg == "--refuse") {
                options.refuse = SplitTypes(value());
            } else if (arg == "--answer-delay") {
                options.answerDelay = std::chrono::milliseconds(Number(arg, value()));
            } else if (arg == "--answer") {
                options.answerStatus = value();
            } else if (arg == "--no-resync") {
                options.bResyncOnStart = false;
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        }
        if (options.connectTo.empty() == !bListen)
            throw std::invalid_argument("give --connect or --listen");
    } catch (const std::exception& e) {
        std::cerr << "fias-exchange: " << e.what() << "\n" << kUsage;
        return 2;
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    try {
        fias::CExchange exchange(options);
        if (bListen)
            std::cerr << "fias-exchange: listening on " << options.listenAt.host << ":" << exchange.Port()
                      << std::endl;
        bool bInput = true;
        std::string pending;
        while (!g_bStop) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            if (!bInput) {
                ::poll(nullptr, 0, 100);  // no more commands: wait to be stopped
                continue;
            }
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                bInput = false;  // no more commands; run until stopped
                continue;
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t eol;
            while ((eol = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                if (!RunCommand(exchange, line))
                    g_bStop = 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "fias-exchange: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
