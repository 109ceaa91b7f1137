#include "Config.h"

#include "ConnectSource.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace phonectl {

const char kUsage[] =
    "usage: phonectl [--config FILE] [--connect CONN | --connect-file FILE]\n"
    "                [--listen HOST:PORT | --exchange HOST:PORT] [--poll-interval MS]\n"
    "                [--alive-interval S] [--batch ROWS] [--desk-locale NAME] [--version]\n"
    "\n"
    "Carries the phoneCtrl queue out to the telephone exchange over a FIAS link\n"
    "and writes the exchange's answers back into phoneRoom. It listens for the\n"
    "exchange (--listen), or connects to one that listens (--exchange).\n"
    "\n"
    "  --config FILE        key = value settings: connect, connect_file, listen,\n"
    "                       exchange, poll_interval_ms, alive_interval_s,\n"
    "                       answer_timeout_ms, batch_rows, desk_locale\n"
    "  --connect CONN       ODBC connection string (else --connect-file, TOLVANE_CONNECT,\n"
    "                       or the configuration file)\n"
    "  --connect-file FILE  the connection string on one line; refused when others can read it\n"
    "\n"
    "Logs one line per record on standard error. SIGTERM stops it after the record\n"
    "in flight.\n";

namespace {

// The options that stand for a setting of the file, and the setting.
const std::map<std::string, std::string> kSettingOptions = {
    {"--listen", "listen"},
    {"--exchange", "exchange"},
    {"--poll-interval", "poll_interval_ms"},
    {"--alive-interval", "alive_interval_s"},
    {"--batch", "batch_rows"},
    {"--desk-locale", "desk_locale"},
};

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool OthersCanRead(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        throw ConfigError("cannot read " + path);
    return (st.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0;
}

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

fias::Endpoint Endpoint(const std::string& key, const std::string& text)
{
    try {
        return fias::ParseEndpoint(text);
    } catch (const std::invalid_argument& e) {
        throw ConfigError(key + ": " + e.what());
    }
}

void Set(ControllerConfig& config, std::map<std::string, std::string>& secrets, const std::string& key,
         const std::string& value)
{
    if (key == "connect" || key == "connect_file") {
        secrets[key] = value;
    } else if (key == "listen") {
        config.listenAt = Endpoint(key, value);
    } else if (key == "exchange") {
        config.exchange = Endpoint(key, value);
    } else if (key == "poll_interval_ms") {
        config.pollInterval = std::chrono::milliseconds(Number(key, value, 10, 3600000));
    } else if (key == "alive_interval_s") {
        config.aliveInterval = std::chrono::seconds(Number(key, value, 1, 3600));
    } else if (key == "answer_timeout_ms") {
        config.answerTimeout = std::chrono::milliseconds(Number(key, value, 100, 600000));
    } else if (key == "batch_rows") {
        config.nBatchRows = static_cast<int>(Number(key, value, 1, 10000));
    } else if (key == "desk_locale") {
        config.deskLocale = value;
    } else {
        throw ConfigError("unknown setting '" + key + "'");
    }
}

void ReadFile(const std::string& path, ControllerConfig& config, std::map<std::string, std::string>& secrets)
{
    std::ifstream in(path);
    if (!in)
        throw ConfigError("cannot read the configuration file " + path);
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        ++nLine;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            throw ConfigError(path + ":" + std::to_string(nLine) + ": not a 'key = value' line");
        try {
            Set(config, secrets, Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
        } catch (const ConfigError& e) {
            throw ConfigError(path + ":" + std::to_string(nLine) + ": " + e.what());
        }
    }
    if (secrets.count("connect") && OthersCanRead(path))
        throw ConfigError(path + " holds a connection string and others can read it; chmod 600 it");
}

} // namespace

std::string ReadSecretFile(const std::string& path)
{
    try {
        return ReadConnectFile(path);
    } catch (const CConnectSourceError& e) {
        throw ConfigError(e.what());
    }
}

ControllerConfig ReadConfig(int argc, char** argv)
{
    ControllerConfig config;
    std::map<std::string, std::string> fileSecrets;
    std::map<std::string, std::string> lineSettings;
    std::string connect, connectFile, configFile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw ConfigError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h")
            config.bHelp = true;
        else if (arg == "--version")
            config.bVersion = true;
        else if (arg == "--config")
            configFile = value();
        else if (arg == "--connect")
            connect = value();
        else if (arg == "--connect-file")
            connectFile = value();
        else if (auto setting = kSettingOptions.find(arg); setting != kSettingOptions.end())
            lineSettings[setting->second] = value();
        else
            throw ConfigError("unknown option " + arg);
    }
    if (config.bHelp || config.bVersion)
        return config;
    if (!configFile.empty())
        ReadFile(configFile, config, fileSecrets);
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
    try {
        fromLine = ResolveConnect(connect.empty() ? std::nullopt : std::optional<std::string>(connect),
                                  connectFile.empty() ? std::nullopt : std::optional<std::string>(connectFile));
    } catch (const CConnectSourceError& e) {
        throw ConfigError(e.what());
    }
    if (fromLine && !fromLine->empty())
        config.connect = *fromLine;
    else if (fileSecrets.count("connect"))
        config.connect = fileSecrets["connect"];
    else if (fileSecrets.count("connect_file"))
        config.connect = ReadSecretFile(fileSecrets["connect_file"]);
    else
        throw ConfigError("no connection: give --connect, --connect-file, TOLVANE_CONNECT or connect in --config");

    if (config.listenAt && config.exchange)
        throw ConfigError("give either listen or exchange, not both");
    if (!config.listenAt && !config.exchange)
        throw ConfigError("give listen HOST:PORT (the exchange connects) or exchange HOST:PORT (phonectl connects)");
    return config;
}

} // namespace phonectl
