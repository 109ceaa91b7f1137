/*
 * Builds one ControllerConfig from the command line, the environment and a settings file, and
 * refuses what it cannot use with a ConfigError worded for the operator. ReadConfig parses the
 * options first, since they name the file; ReadFile then puts each of its settings through Set,
 * and the options that stand for settings go through the same Set afterwards, so they win and meet
 * the same checks. Connection strings are gathered apart and one is chosen near the end. The
 * checks across settings (listen against exchange, the allowed addresses) come last, on the merged
 * result.
 */
#include "Config.h"

#include "ConnectOptions.h"
#include "ConnectSource.h"
#include "OptionReader.h"

#include <locale.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace phonectl {

const char kUsage[] = "usage: phonectl [--config FILE] [--connect CONN | --connect-file FILE]\n"
                      "                [--listen HOST:PORT | --exchange HOST:PORT] [--poll-interval MS]\n"
                      "                [--exchange-allow LIST] [--encoding NAME] [--alive-interval S]\n"
                      "                [--batch ROWS] [--desk-locale NAME] [--version]\n"
                      "\n"
                      "Carries the phoneCtrl queue out to the telephone exchange over a FIAS link\n"
                      "and writes the exchange's answers back into phoneRoom. It listens for the\n"
                      "exchange (--listen), or connects to one that listens (--exchange).\n"
                      "\n"
                      "  --config FILE        key = value settings: connect, connect_file, listen,\n"
                      "                       exchange_allow, exchange, encoding, rn, poll_interval_ms,\n"
                      "                       alive_interval_s, answer_timeout_ms, batch_rows, desk_locale,\n"
                      "                       controller_name, link_alert_s, wakeup_overdue_min\n"
                      "  --exchange-allow LIST  ADDRESS[/PREFIX], ...: the only addresses a link is\n"
                      "                       taken from (required when listening beyond loopback)\n";
// After the connection options' lines (kConnectOptionsHelp).
const char kUsageEnd[] = "                       (failing all three: connect or connect_file in --config)\n"
                         "\n"
                         "Logs one line per record on standard error. SIGTERM stops it after the record\n"
                         "in flight.\n";

namespace {

// The options that stand for a setting of the file, and the setting.
const std::map<std::string, std::string> kSettingOptions = {
    {"--listen", "listen"},
    {"--exchange", "exchange"},
    {"--exchange-allow", "exchange_allow"},
    {"--encoding", "encoding"},
    {"--poll-interval", "poll_interval_ms"},
    {"--alive-interval", "alive_interval_s"},
    {"--batch", "batch_rows"},
    {"--desk-locale", "desk_locale"},
};

std::string Trim(const std::string& s)
{
    // The \r is cut as well, so a file with CRLF line ends reads like one with LF: "rn = room\r"
    // gives "room".
    size_t a = s.find_first_not_of(" \t\r");
    // Nothing but blanks: without this return, npos would go into substr as the start and throw.
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// True for a group or other write bit too: mode 0640 or 0620 counts as open to others, 0600 does
// not.
bool OthersCanRead(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw ConfigError("cannot read " + path);
    return (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0;
}

// Takes the whole text or nothing: for "10s" stol reads 2 of 3 characters, so used differs from
// the size and the value is refused. Empty text and numbers too large for a long make stol throw;
// both end in the same message as a value out of range.
long Number(const std::string& key, const std::string& text, long nMin, long nMax)
{
    try {
        size_t used = 0;
        long value = std::stol(text, &used);
        if (used == text.size() && value >= nMin && value <= nMax)
            return value;
    } catch (const std::exception&) {
    }
    throw ConfigError(key + " must be a number from " + std::to_string(nMin) + " to " + std::to_string(nMax) +
                      ", not '" + text + "'");
}

// Puts the setting's name in front of the parser's message, so that the operator sees which key
// was wrong.
fias::Endpoint Endpoint(const std::string& key, const std::string& text)
{
    try {
        return fias::ParseEndpoint(text);
    } catch (const std::invalid_argument& e) {
        throw ConfigError(key + ": " + e.what());
    }
}

// Applies one setting, from the file or from the command line. The two connection keys go into
// secrets instead of config, because which of them counts is not known until the command line and
// the environment have been asked.
void Set(ControllerConfig& config, std::map<std::string, std::string>& secrets, const std::string& key,
         const std::string& value)
{
    if (key == "connect" || key == "connect_file") {
        secrets[key] = value;
    } else if (key == "listen") {
        config.listenAt = Endpoint(key, value);
    } else if (key == "exchange") {
        config.exchange = Endpoint(key, value);
    } else if (key == "exchange_allow") {
        // A later list replaces an earlier one instead of adding to it: --exchange-allow on the
        // command line drops every range the file named.
        config.allow.clear();
        std::stringstream list(value);
        std::string item;
        while (std::getline(list, item, ',')) {
            item = Trim(item);
            if (item.empty())
                continue;
            try {
                config.allow.push_back(fias::ParseAddressRange(item));
            } catch (const std::invalid_argument& e) {
                throw ConfigError(key + ": " + e.what());
            }
        }
        // An empty list means "any address" to CController::Allowed, so a value such as "," must
        // not leave one behind.
        if (config.allow.empty())
            throw ConfigError(key + " names no address");
    } else if (key == "encoding") {
        // The codec is built here just to try the name; the controller builds its own from
        // config.encoding later. The ConfigError thrown inside the try is a runtime_error, so the
        // invalid_argument handler does not take it and add the key a second time.
        try {
            fias::TextCodec codec(value);
            // The records' types, tags and separators are ASCII.
            const std::string ascii = "RE|RN8101|DNY|MTabcXYZ 0189#";
            // A set such as UTF-16, which writes two bytes for a letter, fails this comparison
            // although the name itself is known.
            if (codec.ToWire(ascii) != ascii)
                throw ConfigError(key + ": the character set '" + value +
                                  "' does not write ASCII as ASCII, which the records' tags need");
        } catch (const std::invalid_argument& e) {
            throw ConfigError(key + ": " + e.what());
        } catch (const fias::EncodingError& e) {
            throw ConfigError(key + ": " + e.what());
        }
        config.encoding = value;
    } else if (key == "rn") {
        // Compared exactly, upper and lower case included: "Room" is refused.
        if (value != "extension" && value != "room")
            throw ConfigError("rn is extension (phoneRoom.Maincode) or room (phoneRoom.Room), not '" + value + "'");
        config.bRnIsRoom = value == "room";
    } else if (key == "poll_interval_ms") {
        // The upper bound, one hour, also keeps the value within the int that poll takes as its
        // timeout.
        config.pollInterval = std::chrono::milliseconds(Number(key, value, 10, 3600000));
    } else if (key == "alive_interval_s") {
        config.aliveInterval = std::chrono::seconds(Number(key, value, 1, 3600));
    } else if (key == "answer_timeout_ms") {
        config.answerTimeout = std::chrono::milliseconds(Number(key, value, 100, 600000));
    } else if (key == "batch_rows") {
        // The cast loses nothing, since Number has capped the value at 10000.
        config.nBatchRows = static_cast<int>(Number(key, value, 1, 10000));
    } else if (key == "desk_locale") {
        if (!value.empty()) {
            // Created to find out whether the system has it, and freed again at once; what is kept
            // is the name. An empty value skips the test and leaves deskLocale empty.
            locale_t locale = newlocale(LC_ALL_MASK, value.c_str(), nullptr);
            if (!locale)
                throw ConfigError("desk_locale: this system has no locale '" + value +
                                  "' (locale -a lists those it has)");
            freelocale(locale);
        }
        config.deskLocale = value;
    } else if (key == "controller_name") {
        if (Trim(value).empty())
            throw ConfigError("controller_name: an empty name; leave the key out for <hostname>:<pid>");
        config.controllerName = Trim(value);
    } else if (key == "link_alert_s") {
        config.nLinkAlertS = static_cast<int>(Number(key, value, 1, 86400));
    } else if (key == "wakeup_overdue_min") {
        config.nWakeupOverdueMin = static_cast<int>(Number(key, value, 1, 1440));
    } else {
        throw ConfigError("unknown setting '" + key + "'");
    }
}

// Reads the settings in the order of their lines. An error from Set comes back with the file and
// the line in front, for example "phonectl.conf:7: rn is extension ...".
void ReadFile(const std::string& path, ControllerConfig& config, std::map<std::string, std::string>& secrets)
{
    std::ifstream in(path);
    if (!in)
        throw ConfigError("cannot read the configuration file " + path);
    std::string line;
    int nLine = 0;
    std::map<std::string, int> seen;  // key, the line it was first on
    while (std::getline(in, line)) {
        ++nLine;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        // The first '=' divides the line and later ones belong to the value: "connect =
        // DSN=desk;UID=x" gives the key "connect" and the value "DSN=desk;UID=x".
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            throw ConfigError(path + ":" + std::to_string(nLine) + ": not a 'key = value' line");
        const std::string key = Trim(text.substr(0, eq));
        // emplace leaves an existing entry as it is, so it->second is still the line where the key
        // stood first.
        if (auto [it, bNew] = seen.emplace(key, nLine); !bNew)
            throw ConfigError(path + ":" + std::to_string(nLine) + ": '" + key + "' is set again (first on line " +
                              std::to_string(it->second) + "); give each setting once");
        try {
            Set(config, secrets, key, Trim(text.substr(eq + 1)));
        } catch (const ConfigError& e) {
            throw ConfigError(path + ":" + std::to_string(nLine) + ": " + e.what());
        }
    }
    // Asked after the last line, because connect may stand anywhere in the file. A file that holds
    // connect_file instead may be readable by others, as it carries a path and no password.
    if (secrets.count("connect") && OthersCanRead(path))
        throw ConfigError(path + " holds a connection string and others can read it; chmod 600 it");
}

} // namespace

// Turns the shared reader's error into a ConfigError, so that callers have one type to catch.
std::string ReadSecretFile(const std::string& path)
{
    try {
        return ReadConnectFile(path);
    } catch (const CConnectSourceError& e) {
        throw ConfigError(e.what());
    }
}

// The order of the steps decides what wins: options parsed, file applied, options applied over it,
// connection chosen, then the checks on the whole.
ControllerConfig ReadConfig(int argc, char** argv)
{
    ControllerConfig config;
    std::map<std::string, std::string> fileSecrets;
    std::map<std::string, std::string> lineSettings;
    std::string connect, connectFile, configFile;
    {
        // "--name VALUE" or "--name=VALUE", read as every program reads them.
        COptionReader reader;
        CConnectOptions connection;
        connection.AddTo(reader);
        std::optional<std::string> configOption;
        reader.AddValue("--config", configOption, "a file name");
        reader.AddFlag("--help", config.bHelp);
        reader.AddFlag("-h", config.bHelp);
        reader.AddFlag("--version", config.bVersion);
        // The reader is handed entries of this map before it parses. A std::map does not move its
        // entries when more are added, so the earlier ones stay valid while the loop fills it.
        std::map<std::string, std::optional<std::string>> settingValues;
        for (const auto& [option, key] : kSettingOptions)
            reader.AddValue(option, settingValues[key]);
        std::vector<std::string> operands;
        try {
            operands = reader.Read(argc, argv);
        } catch (const CUsageError& e) {
            throw ConfigError(e.what());
        }
        if (!operands.empty())
            throw ConfigError("unexpected argument " + operands.front());
        configFile = configOption.value_or("");
        connect = connection.connect.value_or("");
        connectFile = connection.connectFile.value_or("");
        // Options that were not given have no value and are left out, so they cannot overwrite
        // what the file says.
        for (const auto& [key, value] : settingValues)
            if (value)
                lineSettings[key] = *value;
    }
    // Returns before the file or a connection is asked for, so --help and --version work on a
    // machine that has neither.
    if (config.bHelp || config.bVersion)
        return config;
    if (!configFile.empty())
        ReadFile(configFile, config, fileSecrets);
    // listen and exchange exclude each other, so one given here first clears the other from the
    // file: with "exchange = ..." in the file, --listen turns phonectl into the listening side
    // instead of failing the check below.
    for (const auto& [key, value] : lineSettings) {
        if (key == "listen")
            config.exchange.reset();
        if (key == "exchange")
            config.listenAt.reset();
        Set(config, fileSecrets, key, value);
    }

    // The command line and the environment first, as every program takes
    // them; then the configuration file.
    std::optional<std::string> fromLine;
    // An empty string counts as not given, so an empty --connect does not hide the sources after
    // it.
    try {
        fromLine = ResolveConnect(connect.empty() ? std::nullopt : std::optional<std::string>(connect),
                                  connectFile.empty() ? std::nullopt : std::optional<std::string>(connectFile));
    } catch (const CConnectSourceError& e) {
        throw ConfigError(e.what());
    }
    // The file's connect goes before its connect_file, and the named file is opened only when it
    // is the one chosen; an unreadable one does no harm while a better source exists.
    if (fromLine && !fromLine->empty())
        config.connect = *fromLine;
    else if (fileSecrets.count("connect"))
        config.connect = fileSecrets["connect"];
    else if (fileSecrets.count("connect_file"))
        config.connect = ReadSecretFile(fileSecrets["connect_file"]);
    else
        throw ConfigError("no connection: give --connect, --connect-file, TOLVANE_CONNECT or connect in --config");

    // Both are still set here when the file names both and the command line neither.
    if (config.listenAt && config.exchange)
        throw ConfigError("give either listen or exchange, not both");
    if (!config.listenAt && !config.exchange)
        throw ConfigError("give listen HOST:PORT (the exchange connects) or exchange HOST:PORT (phonectl connects)");
    // FIAS has no authentication: whoever connects first would be the
    // exchange. Beyond this machine, only the addresses named may.
    if (config.listenAt && config.allow.empty() && !fias::IsLoopback(config.listenAt->host))
        throw ConfigError("listen = " + config.listenAt->ToString() +
                          " takes links from the network, and FIAS has no password: name the exchange's address "
                          "with exchange_allow = ADDRESS[/PREFIX], ...");
    return config;
}

} // namespace phonectl
