// The passwords of a connection string: what CConnectSecrets finds and masks
// is exactly what the driver is given, however the attribute is written
// (braced, with doubled braces, quoted, repeated, spelled PWD or Password),
// shown on the real PostgreSQL and MariaDB drivers by logging in with it.
#include "tests/support/DbServers.h"

#include <afx/afxdb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tolvane::test;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Found(const CConnectSecrets& secrets)
{
    std::vector<std::string> found;
    for (int i = 0; i < secrets.GetCount(); ++i)
        found.emplace_back(secrets.GetAt(i).GetString());
    std::sort(found.begin(), found.end());
    return found;
}

struct ScrubCase {
    const char* connect;
    std::vector<std::string> passwords;  // sorted
    const char* scrubbed;
};

TEST(ConnectSecrets, FindsEveryPasswordAsTheDriverReadsIt)
{
    const ScrubCase cases[] = {
        {"DSN=desk;UID=wang;PWD=plain", {"plain"}, "DSN=desk;UID=wang;PWD=***"},
        {"UID=wang;PWD={a}}b};DSN=desk", {"a}b"}, "UID=wang;PWD=***;DSN=desk"},
        {"PWD={se;cret};UID=wang", {"se;cret"}, "PWD=***;UID=wang"},
        {"PWD={}}}}};UID=wang", {"}}"}, "PWD=***;UID=wang"},
        {"Password = spaced out ;UID=wang", {"spaced out"}, "Password = ***;UID=wang"},
        {"pwd=\"quoted\";UID=wang", {"\"quoted\"", "quoted"}, "pwd=***;UID=wang"},
        {"PWD=first;Password=second;pwd={th;rd}", {"first", "second", "th;rd"}, "PWD=***;Password=***;pwd=***"},
        {"PWD=same;PWD=same", {"same"}, "PWD=***;PWD=***"},
        {"PWD={unclosed;UID=wang", {"unclosed;UID=wang"}, "PWD=***"},
        {"PWD=;UID=wang", {}, "PWD=***;UID=wang"},
        {"UID=wang;XPWD=notone;PWDX=nor", {}, "UID=wang;XPWD=notone;PWDX=nor"},
        {"DSN=desk;UID=wang", {}, "DSN=desk;UID=wang"},
        {"", {}, ""},
    };
    for (const ScrubCase& c : cases) {
        const CConnectSecrets secrets(c.connect);
        EXPECT_EQ(c.passwords, Found(secrets)) << c.connect;
        EXPECT_EQ(std::string(c.scrubbed), secrets.Scrub(c.connect).str()) << c.connect;
    }
}

// A driver's message may quote the password anywhere, or a connection text
// of its own with a password attribute the string did not have (one from a
// data source): both are masked.
TEST(ConnectSecrets, MasksPasswordsAndAttributesInAnyText)
{
    const CConnectSecrets secrets("UID=wang;PWD={a}}b;c}");
    const struct {
        const char* text;
        const char* scrubbed;
    } cases[] = {
        {"login failed for a}b;c on the server", "login failed for *** on the server"},
        {"a}b;ca}b;c", "******"},
        {"[driver] connect DSN=x;PWD=fromthedsn;UID=y", "[driver] connect DSN=x;PWD=***;UID=y"},
        {"password = {x}}y} was refused\nnext", "password = *** was refused\nnext"},
        {"no secret here", "no secret here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.scrubbed), secrets.Scrub(c.text).str()) << c.text;

    // A zero byte in a text does not end the scrubbing.
    const CString withZero(std::string("x\0a}b;c", 7));
    EXPECT_EQ(std::string("x\0***", 5), secrets.Scrub(withZero).str());
}

// On the real drivers: a login whose password is written in the
// connection string in one of several ways connects, so the driver got
// exactly that password; CConnectSecrets found it, and neither the
// completed connection text nor a failed login's message shows it.
class ConnectSecretsOnServer : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_tdb = CreateTestDatabase(GetParam(), "");
        m_admin.OpenEx(m_tdb.connect.c_str());
    }

    void CreateLogin(const std::string& login, const std::string& password)
    {
        std::string quoted;
        for (char c : password)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        if (GetParam() == Engine::PostgreSQL)
            m_admin.ExecuteSQL(("CREATE ROLE " + login + " LOGIN PASSWORD '" + quoted + "'").c_str());
        else {
            m_admin.ExecuteSQL(("CREATE USER '" + login + "'@'%' IDENTIFIED BY '" + quoted + "'").c_str());
            m_admin.ExecuteSQL(("GRANT ALL ON `" + m_tdb.name + "`.* TO '" + login + "'@'%'").c_str());
        }
    }

    // The test database's connection string with the login's UID and the
    // given password attributes in place of the administrator's.
    std::string ConnectAs(const std::string& login, const std::string& passwordAttributes) const
    {
        std::string connect;
        for (const std::string& part : Split(m_tdb.connect)) {
            const std::string key = part.substr(0, part.find('='));
            if (CString(key).CompareNoCase("UID") == 0 || CString(key).CompareNoCase("PWD") == 0)
                continue;
            connect += part + ";";
        }
        return connect + "UID=" + login + ";" + passwordAttributes;
    }

    static std::vector<std::string> Split(const std::string& connect)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        while (start < connect.size()) {
            size_t end = connect.find(';', start);
            if (end == std::string::npos)
                end = connect.size();
            if (end > start)
                parts.push_back(connect.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    TestDatabase m_tdb;
    CDatabase m_admin;
};

struct LoginCase {
    const char* login;
    const char* password;            // as the server has it
    const char* attributes;          // as the connection string writes it
    std::vector<std::string> found;  // what CConnectSecrets finds, sorted
};

// Both drivers take the last of repeated password attributes and keep
// double quotes as part of the value; the scrubber masks every one of them.
TEST_P(ConnectSecretsOnServer, WhatIsMaskedIsWhatTheDriverReceives)
{
    const LoginCase cases[] = {
        {"plain_login", "Plain9x", "PWD=Plain9x;", {"Plain9x"}},
        {"braced_login", "se;cr=et", "PWD={se;cr=et};", {"se;cr=et"}},
        {"doubled_login", "a}b", "PWD={a}}b};", {"a}b"}},
        {"spelled_login", "Spel1ed", "Password=Spel1ed;", {"Spel1ed"}},
        {"quoted_login", "\"Qu0ted\"", "PWD=\"Qu0ted\";", {"\"Qu0ted\"", "Qu0ted"}},
        {"repeated_login", "Second2", "PWD=First1;PWD=Second2;", {"First1", "Second2"}},
        {"respelled_login", "Second2", "PWD={Fir;st1};Password={Second2};", {"Fir;st1", "Second2"}},
    };
    for (const LoginCase& c : cases) {
        CreateLogin(c.login, c.password);
        const std::string connect = ConnectAs(c.login, c.attributes);
        const CConnectSecrets secrets(connect.c_str());
        EXPECT_EQ(c.found, Found(secrets)) << connect;
        EXPECT_NE(c.found.end(), std::find(c.found.begin(), c.found.end(), std::string(c.password))) << c.login;
        {
            CDatabase db;
            try {
                db.OpenEx(connect.c_str());
            } catch (const CDBException& e) {
                ADD_FAILURE() << c.login << " could not log in with " << c.attributes << ": " << e.m_strError;
                continue;
            }
            for (const std::string& password : c.found)
                EXPECT_FALSE(Contains(db.GetConnect().str(), password)) << db.GetConnect();
        }
        // The last attribute wrong: refused, and the message holds none of them.
        const std::string wrong = ConnectAs(c.login, std::string(c.attributes) + "PWD={Wr0ng;pw}}x};");
        try {
            CDatabase db;
            db.OpenEx(wrong.c_str());
            ADD_FAILURE() << c.login << " logged in with a wrong password";
        } catch (const CDBException& e) {
            const std::string text = e.m_strError.str() + e.m_strStateNativeOrigin.str();
            EXPECT_FALSE(Contains(text, "Wr0ng;pw}x")) << text;
            EXPECT_FALSE(Contains(text, c.password)) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectSecretsOnServer, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineName(info.param); });

}  // namespace
