#include "tests/support/DbServers.h"
#include "tests/support/Process.h"

#include <afx/afxdb.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace tolvane::test {

namespace {

std::string Quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ReadTail(const std::string& path, size_t maxBytes = 3000)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    return text.size() > maxBytes ? text.substr(text.size() - maxBytes) : text;
}

[[noreturn]] void Fail(const std::string& what, const std::string& logPath = std::string())
{
    std::string message = what;
    if (!logPath.empty())
        message += "\n--- " + logPath + " ---\n" + ReadTail(logPath);
    throw std::runtime_error(message);
}

bool IsRoot()
{
    return geteuid() == 0;
}

// Runs a program with its output appended to logPath; returns its exit status.
int Run(const std::vector<std::string>& args, const std::string& logPath)
{
    try {
        return RunToEnd(args, SpawnOptions().StdOut(Stream::AppendTo(logPath)).ErrToOut());
    } catch (const std::system_error& e) {
        std::ofstream(logPath, std::ios::app) << e.what() << "\n";
        return 127;  // as a shell says of a program it cannot start
    }
}

// The command prefix that runs a program as the given system user when we
// are root (the servers refuse to run as root, or should not).
std::vector<std::string> As(const char* user, std::vector<std::string> args)
{
    if (!IsRoot())
        return args;
    std::vector<std::string> full = {"runuser", "-u", user, "--"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

void ChownTo(const std::string& path, const char* user)
{
    if (!IsRoot())
        return;
    struct passwd* pw = getpwnam(user);
    if (!pw)
        Fail(std::string("no system user ") + user);
    if (chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        Fail("chown " + path + ": " + std::strerror(errno));
}

int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        Fail("socket: " + std::string(std::strerror(errno)));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        Fail("no free port: " + std::string(std::strerror(errno)));
    }
    int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool PortAnswers(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// A new folder with a short path, for what must not live under the build
// tree (Unix sockets); the caller removes it.
std::string ShortTempDir(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        Fail("mkdtemp " + pattern + ": " + std::strerror(errno));
    chmod(buffer.data(), 0755);
    return buffer.data();
}

std::string RandomPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    std::random_device rd;
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string pw = "Tv";
    for (int i = 0; i < 18; ++i)
        pw += alphabet[pick(rd)];
    return pw;
}

// A process that waits for this one to end (its pipe reaches end of file)
// and then runs a stop command: a server never outlives a crashed test.
class Watchdog {
public:
    explicit Watchdog(const std::string& stopCommand)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            Fail("pipe: " + std::string(std::strerror(errno)));
        try {
            // In a session of its own, so that a signal to the test's
            // process group does not stop it before its work is done.
            m_pid = Spawn({"/bin/sh", "-c", "read _ignored; " + stopCommand},
                          SpawnOptions().Fd(fds[0], STDIN_FILENO).NewSession());
        } catch (const std::system_error& e) {
            close(fds[0]), close(fds[1]);
            Fail(e.what());
        }
        close(fds[0]);
        m_writeEnd = fds[1];
    }
    ~Watchdog()
    {
        close(m_writeEnd);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    int m_writeEnd = -1;
    pid_t m_pid = -1;
};

std::string PostgresBinDir()
{
    glob_t g{};
    std::string best;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
        int bestVersion = -1;
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            fs::path p(g.gl_pathv[i]);
            int version = std::atoi(p.parent_path().parent_path().filename().c_str());
            if (version > bestVersion) {
                bestVersion = version;
                best = p.parent_path().string();
            }
        }
    }
    globfree(&g);
    if (best.empty())
        Fail("PostgreSQL's initdb was not found under /usr/lib/postgresql/*/bin (package postgresql)");
    return best;
}

class PostgresServer {
public:
    PostgresServer()
    {
        m_dir = TestDataDir() + "/postgresql";
        m_data = m_dir + "/data";
        m_log = m_dir + "/server.log";
        m_bin = PostgresBinDir();
        m_password = RandomPassword();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ChownTo(m_dir, "postgres");

        std::string pwfile = m_dir + "/pwfile";
        {
            std::ofstream out(pwfile);
            out << m_password << "\n";
        }
        chmod(pwfile.c_str(), 0600);
        ChownTo(pwfile, "postgres");
        std::string initLog = m_dir + "/initdb.log";
        int rc = Run(As("postgres", {m_bin + "/initdb", "-D", m_data, "-U", "postgres", "-A", "scram-sha-256",
                                     "--pwfile=" + pwfile, "-E", "UTF8", "--no-locale", "--no-sync"}),
                     initLog);
        fs::remove(pwfile);
        if (rc != 0)
            Fail("initdb failed with status " + std::to_string(rc), initLog);

        for (int attempt = 0;; ++attempt) {
            m_port = FreePort();
            rc = Start();
            if (rc == 0)
                break;
            if (attempt == 2)
                Fail("PostgreSQL did not start (pg_ctl status " + std::to_string(rc) + ")", m_log);
        }
        m_watchdog = std::make_unique<Watchdog>(
            (IsRoot() ? std::string("runuser -u postgres -- ") : std::string()) + Quoted(m_bin + "/pg_ctl") +
            " -D " + Quoted(m_data) + " -m immediate -w stop");
    }

    ~PostgresServer()
    {
        int rc = Stop();
        m_watchdog.reset();
        if (rc == 0 && !std::getenv("TOLVANE_KEEP_TEST_DATA")) {
            std::error_code ec;
            fs::remove_all(m_dir, ec);
        }
    }

    int Port() const { return m_port; }
    std::string Connect(const std::string& database, const std::string& password) const
    {
        return "Driver=" + DriverFor(Engine::PostgreSQL) + ";Server=127.0.0.1;Port=" + std::to_string(m_port) +
               ";Database=" + database + ";UID=postgres;PWD=" + password + ";";
    }
    const std::string& Password() const { return m_password; }

    // Starts the server on m_port; pg_ctl's status.
    int Start()
    {
        std::string options = "-p " + std::to_string(m_port) +
                              " -c listen_addresses=127.0.0.1 -c unix_socket_directories='' -c fsync=off"
                              " -c synchronous_commit=off -c full_page_writes=off";
        return Run(As("postgres", {m_bin + "/pg_ctl", "-D", m_data, "-l", m_log, "-w", "-t", "60", "-o", options,
                                   "start"}),
                   m_dir + "/pg_ctl.log");
    }
    // Stops it as its administrator would: every session is ended, what
    // was not committed is rolled back. mode is pg_ctl's: "fast", or
    // "immediate" (no shutdown checkpoint, as a crash).
    int Stop(const std::string& mode = "fast")
    {
        if (mode == "immediate")
            MakeCommitsDurable();
        return Run(As("postgres", {m_bin + "/pg_ctl", "-D", m_data, "-m", mode, "-w", "-t", "60", "stop"}),
                   m_dir + "/pg_ctl.log");
    }

private:
    // The test server runs without fsync and synchronous commit, for speed;
    // a server stopped at once would then lose its last commits, which a
    // production server keeps. A checkpoint first makes them durable.
    void MakeCommitsDurable()
    {
        CDatabase admin;
        admin.OpenEx(Connect("postgres", m_password).c_str());
        admin.ExecuteSQL("CHECKPOINT");
        admin.Close();
    }
    std::string m_dir, m_data, m_log, m_bin, m_password;
    int m_port = 0;
    std::unique_ptr<Watchdog> m_watchdog;
};

class MariaDbServer {
public:
    explicit MariaDbServer(std::string bufferPool) : m_bufferPool(std::move(bufferPool))
    {
        m_dir = TestDataDir() + "/mariadb";
        m_data = m_dir + "/data";
        m_log = m_dir + "/server.log";
        m_password = RandomPassword();
        // A Unix socket's path holds at most 107 bytes, and the checkout's
        // path may be longer than that: the socket lives in a short folder
        // of its own under /tmp.
        m_socketDir = ShortTempDir("tolvane-mariadb");
        m_socket = m_socketDir + "/sock";
        fs::remove_all(m_dir);
        fs::create_directories(m_tmp = m_dir + "/tmp");

        // Each server has its own temporary folder: a server starting up
        // removes temporary tables it finds there, including another
        // server's that is installing at the same time.
        std::string installLog = m_dir + "/install.log";
        std::vector<std::string> install = {"mariadb-install-db", "--no-defaults", "--datadir=" + m_data,
                                            "--tmpdir=" + m_tmp, "--auth-root-authentication-method=normal",
                                            "--skip-test-db", "--skip-name-resolve"};
        if (IsRoot())
            install.push_back("--user=root");
        int rc = Run(install, installLog);
        if (rc != 0)
            Fail("mariadb-install-db failed with status " + std::to_string(rc), installLog);

        for (int attempt = 0;; ++attempt) {
            m_port = FreePort();
            if (StartServer())
                break;
            if (attempt == 2)
                Fail("MariaDB did not start", m_log);
        }
        Watch();
        CreateUser();
    }

    ~MariaDbServer()
    {
        bool stopped = StopServer();
        m_watchdog.reset();
        std::error_code ec;
        fs::remove_all(m_socketDir, ec);
        if (stopped && !std::getenv("TOLVANE_KEEP_TEST_DATA"))
            fs::remove_all(m_dir, ec);
    }

    int Port() const { return m_port; }
    std::string Connect(const std::string& database, const std::string& password) const
    {
        return "Driver=" + DriverFor(Engine::MariaDB) + ";Server=127.0.0.1;Port=" + std::to_string(m_port) +
               ";Database=" + database + ";UID=tolvane;PWD=" + password + ";CHARSET=utf8mb4;";
    }
    // As root through the server's socket, for administration.
    std::string RootConnect() const
    {
        return "Driver=" + DriverFor(Engine::MariaDB) + ";Server=localhost;Socket=" + m_socket +
               ";UID=root;PWD=;CHARSET=utf8mb4;";
    }
    const std::string& Password() const { return m_password; }

    // Stops the server (every connection is cut), then starts it again on
    // the same port with the same databases.
    // mode "fast" asks the server to shut down (SIGTERM); "immediate" kills
    // it (SIGKILL), as a crash would.
    void Stop(const std::string& mode = "fast")
    {
        if (mode == "immediate") {
            // The test server writes its log at most once a second, for
            // speed; a killed server would lose the last second of commits,
            // which a production server keeps. One commit with the log
            // flushed at commit writes all of them first.
            {
                CDatabase admin;
                admin.OpenEx(RootConnect().c_str());
                admin.ExecuteSQL("SET GLOBAL innodb_flush_log_at_trx_commit = 1");
                admin.ExecuteSQL("CREATE TABLE IF NOT EXISTS mysql.tolvane_flush (x INT)");
                admin.ExecuteSQL("INSERT INTO mysql.tolvane_flush VALUES (1)");
                admin.Close();
            }
            if (m_pid > 0) {
                kill(m_pid, SIGKILL);
                int status = 0;
                while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
                }
                m_pid = -1;
            }
        } else if (!StopServer()) {
            Fail("MariaDB did not stop within 60 seconds", m_log);
        }
        m_watchdog.reset();  // it has nothing to stop; it removes the socket's folder
    }
    void Restart()
    {
        fs::create_directories(m_socketDir);
        chmod(m_socketDir.c_str(), 0755);
        if (!StartServer())
            Fail("MariaDB did not start again", m_log);
        Watch();
    }

private:
    // A watchdog for the running server: it stops it when this process ends.
    void Watch()
    {
        const std::string pid = std::to_string(m_pid);
        m_watchdog = std::make_unique<Watchdog>("kill -TERM " + pid + " 2>/dev/null; while kill -0 " + pid +
                                                " 2>/dev/null; do sleep 0.1; done; rm -rf " + Quoted(m_socketDir));
    }

    bool StartServer()
    {
        std::vector<std::string> args = {"mariadbd",
                                         "--no-defaults",
                                         "--datadir=" + m_data,
                                         "--tmpdir=" + m_tmp,
                                         "--bind-address=127.0.0.1",
                                         "--port=" + std::to_string(m_port),
                                         "--socket=" + m_socket,
                                         "--character-set-server=utf8mb4",
                                         "--skip-name-resolve",
                                         "--log-error=" + m_log,
                                         "--pid-file=" + m_dir + "/mariadbd.pid",
                                         "--innodb-buffer-pool-size=" + m_bufferPool,
                                         "--innodb-flush-log-at-trx-commit=0",
                                         "--skip-log-bin"};
        if (IsRoot())
            args.push_back("--user=root");
        pid_t pid = -1;
        try {
            pid = Spawn(
                args,
                SpawnOptions().StdIn(Stream::Inherit()).StdOut(Stream::AppendTo(m_dir + "/mariadbd.out")).ErrToOut());
        } catch (const std::system_error& e) {
            Fail(e.what());
        }
        m_pid = pid;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                m_pid = -1;
                return false;  // it ended: most likely the port was taken meanwhile
            }
            if (fs::exists(m_socket) && PortAnswers(m_port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        StopServer();
        Fail("MariaDB did not answer within 60 seconds", m_log);
    }

    bool StopServer()
    {
        if (m_pid <= 0)
            return true;
        kill(m_pid, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        return true;
    }

    // The tests connect over TCP as a user with a password, so that a wrong
    // password is refused as it would be on a desk's server.
    void CreateUser()
    {
        CDatabase db;
        db.OpenEx(RootConnect().c_str());
        // The password is ours, made of letters and digits only.
        db.ExecuteSQL(("CREATE USER 'tolvane'@'%' IDENTIFIED BY '" + m_password + "'").c_str());
        db.ExecuteSQL("GRANT ALL PRIVILEGES ON *.* TO 'tolvane'@'%' WITH GRANT OPTION");
        db.Close();
    }

    std::string m_bufferPool;  // --innodb-buffer-pool-size
    std::string m_dir, m_data, m_tmp, m_socketDir, m_socket, m_log, m_password;
    int m_port = 0;
    pid_t m_pid = -1;
    std::unique_ptr<Watchdog> m_watchdog;
};

// Everything of this process: the data folder, the ODBC set-up, the servers.
struct State {
    std::recursive_mutex mutex;  // starting a server asks for the data folder
    std::string dataDir;
    std::string odbcDir;
    std::vector<std::pair<std::string, std::vector<std::string>>> dataSources;
    std::unique_ptr<PostgresServer> postgres;
    std::unique_ptr<MariaDbServer> mariadb;
    int nextDatabase = 0;
    // Tests run MariaDB with a small buffer pool; benchmarks ask for a
    // production-sized one (UseBenchmarkServers).
    std::string mariaDbBufferPool = "32M";

    ~State()
    {
        postgres.reset();
        mariadb.reset();
        if (!dataDir.empty() && !std::getenv("TOLVANE_KEEP_TEST_DATA")) {
            std::error_code ec;
            fs::remove_all(dataDir, ec);
        }
    }
};

State& TheState()
{
    static State state;
    return state;
}

void WriteOdbcIni(State& s)
{
    std::ofstream ini(s.odbcDir + "/odbc.ini", std::ios::trunc);
    for (const auto& [name, attributes] : s.dataSources) {
        ini << "[" << name << "]\n";
        for (const std::string& a : attributes)
            ini << a << "\n";
        ini << "\n";
    }
}

std::string ProgramName()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("test") : exe.filename().string();
}

// Folders "<program>-<pid>" left by test processes that were killed (their
// watchdogs have stopped the servers); a folder of a live process stays.
void RemoveFoldersOfEndedRuns(const std::string& base)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        std::string name = entry.path().filename().string();
        size_t dash = name.rfind('-');
        if (dash == std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + dash + 1));
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            fs::remove_all(entry.path(), ec);
    }
}

PostgresServer& Postgres()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.postgres)
        s.postgres = std::make_unique<PostgresServer>();
    return *s.postgres;
}

MariaDbServer& MariaDb()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (!s.mariadb)
        s.mariadb = std::make_unique<MariaDbServer>(s.mariaDbBufferPool);
    return *s.mariadb;
}

std::string NextDatabaseName()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return "tolvane_" + std::to_string(getpid()) + "_" + std::to_string(++s.nextDatabase);
}

} // namespace

const char* EngineName(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: return "SQLite";
    case Engine::PostgreSQL: return "PostgreSQL";
    case Engine::MariaDB: return "MariaDB";
    }
    return "?";
}

const std::vector<Engine>& AllEngines()
{
    static const std::vector<Engine> engines = {Engine::SQLite, Engine::PostgreSQL, Engine::MariaDB};
    return engines;
}

std::string OdbcDriverPath(const std::string& file)
{
    std::vector<std::string> dirs = {TOLVANE_ODBC_DRIVER_DIR, "/usr/lib/x86_64-linux-gnu/odbc",
                                     "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc", "/usr/lib64/odbc",
                                     "/usr/local/lib/odbc"};
    for (const std::string& d : dirs)
        if (!d.empty() && fs::exists(d + "/" + file))
            return d + "/" + file;
    Fail("the ODBC driver " + file + " was not found in the system's driver folder");
}

std::string DriverFor(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: return OdbcDriverPath("libsqlite3odbc.so");
    case Engine::PostgreSQL: return OdbcDriverPath("psqlodbcw.so");
    case Engine::MariaDB: return OdbcDriverPath("libmaodbc.so");
    }
    return std::string();
}

std::string TestDataDir()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.dataDir.empty()) {
        std::string base = std::string(TOLVANE_TEST_BINARY_DIR) + "/test-run";
        RemoveFoldersOfEndedRuns(base);
        s.dataDir = base + "/" + ProgramName() + "-" + std::to_string(getpid());
        fs::remove_all(s.dataDir);
        fs::create_directories(s.dataDir);
        chmod(s.dataDir.c_str(), 0755);
    }
    return s.dataDir;
}

std::string UseLocalOdbcConfig()
{
    std::string dir = TestDataDir() + "/odbc";
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.odbcDir.empty()) {
        fs::create_directories(dir);
        std::ofstream(dir + "/odbcinst.ini", std::ios::trunc).flush();
        s.odbcDir = dir;
        WriteOdbcIni(s);
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    }
    return dir;
}

void AddDataSource(const std::string& name, const std::vector<std::string>& attributes)
{
    UseLocalOdbcConfig();
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.dataSources.emplace_back(name, attributes);
    WriteOdbcIni(s);
}

std::string SourcePath(const std::string& relative)
{
    return std::string(TOLVANE_SOURCE_DIR) + "/" + relative;
}

std::string SchemaFile(Engine engine)
{
    switch (engine) {
    case Engine::SQLite: return TOLVANE_TABLES_SQL_DIR "/sqlite.sql";
    case Engine::PostgreSQL: return TOLVANE_TABLES_SQL_DIR "/postgresql.sql";
    case Engine::MariaDB: return TOLVANE_TABLES_SQL_DIR "/mariadb.sql";
    }
    return std::string();
}

void LoadSqlFile(CDatabase& db, const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        Fail("cannot read " + path);
    std::string line, statement;
    while (std::getline(in, line)) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0)
            continue;
        size_t last = line.find_last_not_of(" \t\r");
        statement += line.substr(0, last + 1);
        if (line[last] == ';') {
            statement.pop_back();
            db.ExecuteSQL(statement.c_str());
            statement.clear();
        } else {
            statement += "\n";
        }
    }
    if (statement.find_first_not_of(" \t\r\n") != std::string::npos)
        db.ExecuteSQL(statement.c_str());
}

TestDatabase CreateTestDatabase(Engine engine, const std::string& schemaFile)
{
    UseLocalOdbcConfig();
    TestDatabase tdb{engine, NextDatabaseName(), std::string(), std::string()};
    switch (engine) {
    case Engine::SQLite:
        tdb.name = TestDataDir() + "/" + tdb.name + ".db";
        tdb.connect = "Driver=" + DriverFor(engine) + ";Database=" + tdb.name + ";";
        break;
    case Engine::PostgreSQL: {
        PostgresServer& pg = Postgres();
        CDatabase admin;
        admin.OpenEx(pg.Connect("postgres", pg.Password()).c_str());
        admin.ExecuteSQL(("CREATE DATABASE " + tdb.name + " ENCODING 'UTF8' TEMPLATE template0").c_str());
        tdb.password = pg.Password();
        tdb.connect = pg.Connect(tdb.name, tdb.password);
        tdb.port = pg.Port();
        break;
    }
    case Engine::MariaDB: {
        MariaDbServer& maria = MariaDb();
        CDatabase admin;
        admin.OpenEx(maria.RootConnect().c_str());
        admin.ExecuteSQL(("CREATE DATABASE " + tdb.name + " CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin").c_str());
        tdb.password = maria.Password();
        tdb.connect = maria.Connect(tdb.name, tdb.password);
        tdb.port = maria.Port();
        break;
    }
    }
    std::string file = schemaFile == "default" ? SchemaFile(engine) : schemaFile;
    if (!file.empty() || engine == Engine::SQLite) {
        // A connection creates no SQLite file unless asked to: this one makes it.
        CDatabase db;
        db.OpenEx(tdb.connect.c_str(), CDatabase::createMissingFile);
        if (!file.empty())
            LoadSqlFile(db, file);
    }
    return tdb;
}

std::string BadPasswordConnect(Engine engine, const std::string& password)
{
    UseLocalOdbcConfig();
    switch (engine) {
    case Engine::SQLite:
        return "Driver=" + DriverFor(engine) + ";Database=" + TestDataDir() + "/no-such-folder/x.db;NoCreat=1;PWD=" +
               password + ";";
    case Engine::PostgreSQL:
        return Postgres().Connect("postgres", password);
    case Engine::MariaDB:
        return MariaDb().Connect("mysql", password);
    }
    return std::string();
}

void StopServer(Engine engine, const std::string& mode)
{
    if (engine == Engine::PostgreSQL) {
        int rc = Postgres().Stop(mode);
        if (rc != 0)
            Fail("PostgreSQL did not stop (pg_ctl status " + std::to_string(rc) + ")");
    } else if (engine == Engine::MariaDB) {
        MariaDb().Stop(mode);
    }
}

void StartServerAgain(Engine engine)
{
    if (engine == Engine::PostgreSQL) {
        int rc = Postgres().Start();
        if (rc != 0)
            Fail("PostgreSQL did not start again (pg_ctl status " + std::to_string(rc) + ")");
    } else if (engine == Engine::MariaDB) {
        MariaDb().Restart();
    }
}

void UseBenchmarkServers()
{
    State& s = TheState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.mariadb)
        throw std::logic_error("UseBenchmarkServers after the MariaDB server started");
    // What a host with a million rooms gives the server: the rooms, the
    // queue and their indexes in memory, as on a production server.
    s.mariaDbBufferPool = "1G";
}

void StopServers()
{
    State& s = TheState();
    std::unique_ptr<PostgresServer> pg;
    std::unique_ptr<MariaDbServer> maria;
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        pg = std::move(s.postgres);
        maria = std::move(s.mariadb);
    }
}

} // namespace tolvane::test
