// fias-exchange: a simulated telephone exchange that speaks FIAS, for tests
// and the demo.
//
//   fias-exchange (--connect HOST:PORT | --listen HOST:PORT) [options]
//
// It keeps every extension's state from the records it receives and logs
// one line per record on standard error. Commands come on standard input,
// one a line (see kUsage), unless --no-stdin is given or standard input is
// the terminal of a shell that runs the program in the background.
#include "Exchange.h"

#include "OptionReader.h"
#include "TolvaneVersion.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Printed on standard output by --help. The option list mirrors the handlers registered in main
// and the command list mirrors the branches of RunCommand, so a change to either needs one here
// too. "default strict" holds because main sets that profile itself; ExchangeOptions on its own
// starts as lenient.
const char kUsage[] =
    "usage: fias-exchange (--connect HOST:PORT | --listen HOST:PORT) [options]\n"
    "  --connect HOST:PORT    connect to the hotel system there (again after the link drops)\n"
    "  --listen HOST:PORT     wait for the hotel system to connect (port 0: any free port)\n"
    "  --profile NAME         how the exchange speaks the link (default strict):\n"
    "                           strict        waits for the hotel system's LS, answers no LA in the\n"
    "                                         data state, checks the link with LS, Y/N, CP850\n"
    "                           waits-for-la  sends LS, LD and LR on connecting and waits for LA\n"
    "                           lenient       answers every LA, reads 0/1, UTF-8 (older tests)\n"
    "  --link-check-s N       strict: send LS after N s of silence (default 300)\n"
    "  --link-timeout-s N     strict: close the link when no answer comes within N s (default 15)\n"
    "  --encoding NAME        the link's text encoding, an iconv name (default CP850; lenient UTF-8)\n"
    "  --wakeup-answers LIST  the WA answers to each wakeup, comma-separated (default RY,OK)\n"
    "  --wakeup-answers-for EXT=LIST  the same for one extension (may be given again)\n"
    "  --wakeup-retry-s N     seconds between one wakeup answer and the next (default 60)\n"
    "  --charge-resend-s N    send a posting again after N s while no PA answered it (default 0: never)\n"
    "  --send-pause-ms N      pause N ms after each record sent, reading nothing (default 0)\n"
    "  --receive-buffer BYTES the sockets' receive buffer (default: the system's)\n"
    "  --describe TYPES       the record types to name in LR records, comma-separated\n"
    "                         (default: every type the profile takes; none: no LR records)\n"
    "  --end-after N          end the link with LE after N guest and room records\n"
    "  --drop-after N         close the link at once after N guest and room records\n"
    "  --refuse TYPES         do not apply these record types; a refused WR gets WA|ASUR\n"
    "  --answer-delay MS      lenient: wait this long before answering a wakeup request\n"
    "  --answer STATUS        lenient: what a wakeup answer says (default OK; NR, BY)\n"
    "  --no-resync            do not ask for a resync (DR) when the first link starts\n"
    "  --no-stdin             read no commands from standard input\n"
    "  --help, --version\n"
    "commands on standard input, one a line:\n"
    "  dial EXT CODE          a maid dials room status CODE (1 to 6): RE|RN|RS\n"
    "  dnd EXT Y|N            the guest sets DND on the room phone: RE|RN|DN\n"
    "  wakeup EXT YYMMDD HHMMSS   the guest sets a wakeup on the room phone: WR\n"
    "  clear EXT YYMMDD HHMMSS    the guest clears it: WC\n"
    "  charge EXT AMOUNT [P#] a posting: PS with TA (minor units) and P#\n"
    "  send BODY              any record, for example send RE|RN8101|DNY|\n"
    "  resync                 ask for the state again (DR)\n"
    "  end | drop | cut       end the link with LE | close it | reset it\n"
    "  stall MS               read nothing for MS milliseconds\n"
    "  state | guests | quit\n";

// Set by the signal handler and by the quit command, and read by main's loop. volatile
// sig_atomic_t is what a signal handler may portably write to.
volatile sig_atomic_t g_bStop = 0;

// Only sets the flag, because little else may be done inside a signal handler. The links are ended
// later, on the normal way out of main.
void OnSignal(int)
{
    g_bStop = 1;
}

// Splits at commas and drops empty items, so "RY,,OK" gives RY and OK, and "" or "," gives an
// empty list. Spaces are kept: "RY, OK" yields " OK", which WakeupAnswers then refuses.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        if (!item.empty())
            items.push_back(item);
    return items;
}

// As SplitList, but duplicates collapse and order is lost. An empty text gives an empty set, which
// for --describe means every type; "none" gives a set holding that word, which stands for no LR
// records.
std::set<std::string> SplitTypes(const std::string& text)
{
    std::vector<std::string> items = SplitList(text);
    return {items.begin(), items.end()};
}

// The WA answer statuses a script may hold.
std::vector<std::string> WakeupAnswers(const std::string& option, const std::string& text)
{
    std::vector<std::string> answers = SplitList(text);
    // Reached by "" and also by a text of nothing but commas, since SplitList leaves out empty
    // items.
    if (answers.empty())
        throw std::invalid_argument(option + " needs at least one answer");
    // The match is exact and case-sensitive, so "ry" is refused. One bad item refuses the whole
    // list.
    for (const std::string& answer : answers)
        if (answer != "RY" && answer != "OK" && answer != "NR" && answer != "BY" && answer != "UR")
            throw std::invalid_argument(option + ": '" + answer + "' is not a wakeup answer (RY, OK, NR, BY, UR)");
    return answers;
}

// Reads a whole number from 0 up to the largest int. "12x" is refused because stoi uses 2
// characters of 3, and "-1" because it is negative. Text without digits or a value too large makes
// stoi throw; the empty catch lets that fall through to the throw below, so every failure gives
// the same message with the option's name.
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

std::chrono::milliseconds Seconds(const std::string& option, const char* text)
{
    // Widened before multiplying: 3000000 seconds make 3000000000 ms, more than a 32-bit int
    // holds.
    return std::chrono::milliseconds(static_cast<long long>(Number(option, text)) * 1000);
}

// Prints one line per extension, ordered by extension because State returns a map. State hands
// back a copy, so the exchange's thread can go on changing its own while this prints. A cos of -1
// and an rs of 0 mean never set.
void PrintState(const fias::CExchange& exchange)
{
    for (const auto& [ext, s] : exchange.State()) {
        std::cout << ext << " checked-in=" << (s.bCheckedIn ? 1 : 0) << " cos=" << s.nClassOfService
                  << " dnd=" << s.nDnd << " lamp=" << s.nLamp << " rs=" << s.nRoomStatus
                  << " wakeup=" << (s.wakeup.empty() ? "-" : s.wakeup) << " messages=" << s.messages.size() << "\n";
    }
    // Standard output is usually fully buffered when it is a pipe; without the flush a reader at
    // the other end could wait for an answer already written.
    std::cout.flush();
}

// Lists the reservations in check-in order. "(none)" marks one whose check-in carried no G#.
void PrintGuests(const fias::CExchange& exchange)
{
    for (const fias::GuestRecord& g : exchange.Guests())
        std::cout << "G#" << (g.guestNo.empty() ? "(none)" : g.guestNo) << " room=" << g.room << " name=" << g.name
                  << " share=" << g.share << "\n";
    std::cout.flush();
}

// Runs one command line; false for quit.
bool RunCommand(fias::CExchange& exchange, const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    // A blank line, or one of spaces only, is ignored and does not count as an unknown command.
    if (word.empty())
        return true;
    if (word == "quit")
        return false;
    std::string ext, a, b;
    if (word == "dial") {
        int code = 0;
        if (in >> ext >> code)
            exchange.Dial(ext, code);
        else
            std::cerr << "fias-exchange: usage: dial EXT CODE\n";
    } else if (word == "dnd") {
        if (in >> ext >> a && (a == "Y" || a == "N"))
            exchange.SendFromRoomPhone(fias::Record("RE").Add("RN", ext).Add("DN", a));
        else
            std::cerr << "fias-exchange: usage: dnd EXT Y|N\n";
    } else if (word == "wakeup" || word == "clear") {
        // Both commands take the same three words, and the command word picks the record type.
        // "wakeup 8101 250102 070000" sends WR with DA 250102, TI 070000 and RN 8101; the date and
        // time go as typed.
        if (in >> ext >> a >> b)
            exchange.SendFromRoomPhone(
                fias::Record(word == "wakeup" ? "WR" : "WC").Add("DA", a).Add("TI", b).Add("RN", ext));
        else
            std::cerr << "fias-exchange: usage: " << word << " EXT YYMMDD HHMMSS\n";
    } else if (word == "charge") {
        fias::Charge charge;
        // Room and amount are required, so the default amount in Charge is not used here. The P#
        // is optional: when no third word follows, postingNo stays empty and PostCharge takes the
        // next number. The number printed is therefore the one PostCharge returns, not the one
        // typed.
        if (in >> charge.room >> charge.amount) {
            in >> charge.postingNo;
            std::cout << "posting " << exchange.PostCharge(charge) << "\n" << std::flush;
        } else {
            std::cerr << "fias-exchange: usage: charge EXT AMOUNT [P#]\n";
        }
    } else if (word == "send") {
        std::string body;
        // Takes the rest of the line, inner spaces included, so a name with spaces survives. Only
        // the blanks between "send" and the body are dropped.
        std::getline(in >> std::ws, body);
        exchange.SendFromRoomPhone(fias::ParseBody(body));
    } else if (word == "resync") {
        exchange.RequestResync();
    } else if (word == "end" || word == "drop") {
        // The argument is bAbrupt: "drop" closes plainly, "end" sends LE first.
        exchange.EndLinks(word == "drop");
    } else if (word == "cut") {
        exchange.Cut();
    } else if (word == "stall") {
        int ms = 0;
        // 0 is allowed and ends a stall that is still running.
        if (in >> ms && ms >= 0)
            exchange.StallReading(std::chrono::milliseconds(ms));
        else
            std::cerr << "fias-exchange: usage: stall MS\n";
    } else if (word == "state") {
        PrintState(exchange);
    } else if (word == "guests") {
        PrintGuests(exchange);
    } else {
        // A mistyped command is reported and the program goes on; only quit returns false.
        std::cerr << "fias-exchange: unknown command '" << word << "'\n";
    }
    return true;
}

// Standard input may be read now: it is no terminal (a pipe, a file), or
// the terminal's foreground is this process's group. A program started
// with `&` from a shell is not in the foreground; reading its terminal
// would stop it ("Stopped (tty input)").
bool MayReadInput()
{
    if (!isatty(STDIN_FILENO))
        return true;
    // tcgetpgrp gives -1 when it fails, which matches no process group, so the terminal is then
    // left unread.
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the options are read, so asking for the version needs neither --connect nor
    // --listen.
    if (TolvaneVersionRequested(argc, argv, "fias-exchange"))
        return 0;
    fias::ExchangeOptions options;
    options.profile = fias::Profile::Strict;
    // Log lines go to standard error, which keeps standard output for the help text and for what
    // commands answer (state, guests, posting numbers).
    options.log = [](const std::string& line) { std::cerr << "fias-exchange: " << line << std::endl; };
    bool bListen = false;
    bool bInput = true;
    // Whatever is thrown while the options are read and checked ends the program with status 2.
    // Failures once the exchange is being built or run give 1.
    try {
        // "--name VALUE" or "--name=VALUE", read as every program reads
        // them; each value is checked as it is read, in order.
        COptionReader reader;
        bool bHelp = false;
        reader.AddFlag("--help", bHelp);
        reader.AddFlag("-h", bHelp);
        // The handlers capture options and the local flags by reference and do their work during
        // reader.Read, so those variables must be declared outside the handlers and the results
        // looked at only after Read.
        auto add = [&](const char* name, std::function<void(const std::string&)> onValue) {
            reader.AddHandler(name, std::move(onValue));
        };
        // Each --connect adds another endpoint to the list, while a repeated --listen replaces the
        // one before.
        add("--connect", [&](const std::string& v) { options.connectTo.push_back(fias::ParseEndpoint(v)); });
        add("--listen", [&](const std::string& v) {
            options.listenAt = fias::ParseEndpoint(v);
            // Needed as a flag of its own, since listenAt has a default value and cannot show
            // whether the option was given.
            bListen = true;
        });
        add("--profile", [&](const std::string& v) { options.profile = fias::ParseProfile(v); });
        add("--link-check-s", [&](const std::string& v) { options.linkCheck = Seconds("--link-check-s", v.c_str()); });
        add("--link-timeout-s",
            [&](const std::string& v) { options.linkTimeout = Seconds("--link-timeout-s", v.c_str()); });
        add("--encoding", [&](const std::string& v) {
            options.encoding = v;
            // The codec is dropped again at once. It is built only so that a name its constructor
            // refuses is reported here as a usage error with status 2, not later when the exchange
            // is built.
            fias::TextCodec check(options.encoding);
        });
        add("--wakeup-answers",
            [&](const std::string& v) { options.wakeupAnswers = WakeupAnswers("--wakeup-answers", v); });
        add("--wakeup-answers-for", [&](const std::string& text) {
            // Splits at the first '=': "8101=RY,NR" stores RY and NR under 8101. An empty
            // extension is refused, and giving the same extension again replaces its list.
            size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0)
                throw std::invalid_argument("--wakeup-answers-for needs EXT=LIST, not '" + text + "'");
            options.wakeupAnswersFor[text.substr(0, eq)] = WakeupAnswers("--wakeup-answers-for", text.substr(eq + 1));
        });
        add("--wakeup-retry-s",
            [&](const std::string& v) { options.wakeupRetry = Seconds("--wakeup-retry-s", v.c_str()); });
        add("--charge-resend-s",
            [&](const std::string& v) { options.chargeResend = Seconds("--charge-resend-s", v.c_str()); });
        add("--send-pause-ms", [&](const std::string& v) {
            options.sendPause = std::chrono::milliseconds(Number("--send-pause-ms", v.c_str()));
        });
        add("--receive-buffer",
            [&](const std::string& v) { options.nReceiveBuffer = Number("--receive-buffer", v.c_str()); });
        add("--describe", [&](const std::string& v) { options.describe = SplitTypes(v); });
        // Both options fill the same count, so the last one given decides the number as well as
        // the way the link ends. name is captured by value because the loop variable is gone by
        // the time the handler runs.
        for (const char* name : {"--end-after", "--drop-after"})
            add(name, [&options, name](const std::string& v) {
                options.nEndAfter = Number(name, v.c_str());
                options.bAbrupt = std::string(name) == "--drop-after";
            });
        add("--refuse", [&](const std::string& v) { options.refuse = SplitTypes(v); });
        add("--answer-delay", [&](const std::string& v) {
            options.answerDelay = std::chrono::milliseconds(Number("--answer-delay", v.c_str()));
        });
        add("--answer", [&](const std::string& v) { options.answerStatus = v; });
        bool bNoResync = false, bNoStdin = false;
        reader.AddFlag("--no-resync", bNoResync);
        reader.AddFlag("--no-stdin", bNoStdin);
        const std::vector<std::string> operands = reader.Read(argc, argv);
        // Tested before the operand and --connect/--listen checks, so --help works alone.
        if (bHelp) {
            std::cout << kUsage;
            return 0;
        }
        if (!operands.empty())
            throw std::invalid_argument("unexpected argument " + operands.front());
        if (bNoResync)
            options.bResyncOnStart = false;
        if (bNoStdin)
            bInput = false;
        // True in the two wrong cases. With neither option, empty() and !bListen are both true;
        // with both options, both are false. Exactly one option makes them differ.
        if (options.connectTo.empty() == !bListen)
            throw std::invalid_argument("give --connect or --listen");
    } catch (const std::exception& e) {
        std::cerr << "fias-exchange: " << e.what() << "\nfias-exchange: see fias-exchange --help\n";
        return 2;
    }

    // The empty initializer leaves sa_flags at 0, so without SA_RESTART a signal makes a blocked
    // read return EINTR and the loop gets to look at g_bStop.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Should the shell move the program to the background between the check
    // and the read, the read fails with EIO instead of stopping the process.
    signal(SIGTTIN, SIG_IGN);

    try {
        // Lives inside the try block, so leaving the loop runs its destructor, which ends the
        // links with LE and joins the shutdown to the normal exit. A signal therefore must lead
        // out of the loop, not out of the process.
        fias::CExchange exchange(options);
        // Asks the exchange for the port, because with port 0 the system chooses one and the
        // option still says 0.
        if (bListen)
            std::cerr << "fias-exchange: listening on " << options.listenAt.host << ":" << exchange.Port() << " ("
                      << fias::ProfileName(options.profile) << ", " << exchange.Encoding() << ")" << std::endl;
        // Holds input not yet ended by a newline. One read may bring half a command or several,
        // and a line of 700 bytes arrives in at least two reads of the 512-byte buffer.
        std::string pending;
        while (!g_bStop) {
            // Checked on every pass, so commands work again once the program is brought back to
            // the foreground.
            if (!bInput || !MayReadInput()) {
                ::poll(nullptr, 0, 100);  // no commands now: wait to be stopped
                continue;
            }
            pollfd p{STDIN_FILENO, POLLIN, 0};
            // The 100 ms limit bounds how long a stop goes unnoticed when the signal lands between
            // the loop's test and the poll. A timeout and an interrupted poll both go back to that
            // test.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EIO || errno == EINTR || errno == EAGAIN))
                continue;  // in the background now, or a signal
            if (n <= 0) {
                // At end of input poll reports the descriptor ready at once every time, so going
                // on polling it would spin. The exchange keeps running without commands.
                bInput = false;  // no more commands; run until stopped
                continue;
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t eol;
            while ((eol = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, eol);
                // Removed before the command runs; otherwise a command that throws would stay in
                // front and be run again without end.
                pending.erase(0, eol + 1);
                // Catches per command, so a value that cannot be encoded, for example, is reported
                // with its line and the session goes on. The outer catch would end the program.
                try {
                    if (!RunCommand(exchange, line))
                        g_bStop = 1;
                } catch (const std::exception& e) {
                    std::cerr << "fias-exchange: " << line << ": " << e.what() << "\n";
                }
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "fias-exchange: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
