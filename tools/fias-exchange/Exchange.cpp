#include "Exchange.h"

#include <poll.h>

#include <algorithm>
#include <thread>

namespace fias {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The record types this exchange takes, with the fields it wants in each:
// what its LR records describe.
const std::vector<std::pair<std::string, std::string>>& KnownRecords()
{
    static const std::vector<std::pair<std::string, std::string>> known = {
        {"GI", "RNG#GNGSDATI"}, {"GO", "RNG#GSDATI"},  {"GC", "RNROG#GNDATI"},
        {"RE", "RNCSDNMLRS"},   {"WR", "RNDATI"},      {"WC", "RNDATI"},
        {"WA", "RNDATIAS"},     {"XL", "RNMIMTDATI"},  {"DR", "DATI"},
        {"DS", "DATI"},         {"DE", "DATI"},
    };
    return known;
}

bool IsLinkRecord(const std::string& type)
{
    return type == "LS" || type == "LD" || type == "LR" || type == "LA" || type == "LE";
}

int ToInt(const std::string& text, int fallback)
{
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

Record Stamped(const char* type)
{
    Record record(type);
    record.Add("DA", DateNow()).Add("TI", TimeNow());
    return record;
}

} // namespace

struct CExchange::Link {
    std::unique_ptr<Connection> conn;
    int nNumber = 0;
    int nOutstandingAlive = 0;  // LA records sent and not yet answered
    bool bEnding = false;       // LE sent: reading what is still on its way
    Clock::time_point endBy{};
    struct Answer {
        Clock::time_point due;
        Record record;
    };
    std::vector<Answer> answers;  // wakeup answers waiting for their time
};

CExchange::CExchange(ExchangeOptions options) : m_options(std::move(options))
{
    if (m_options.connectTo.empty()) {
        m_pListener = std::make_unique<Listener>(m_options.listenAt);
        m_nPort = m_pListener->Port();
    }
    m_thread = std::thread([this] { Run(); });
}

CExchange::~CExchange()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CExchange::Log(const std::string& line)
{
    if (m_options.log)
        m_options.log(line);
}

std::map<std::string, ExtensionState> CExchange::State() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

std::vector<ReceivedRecord> CExchange::Records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

int CExchange::LinksStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLinksStarted;
}

int CExchange::LinksUp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_links.begin(), m_links.end(),
                                          [](const auto& p) { return p->conn->IsOpen() && !p->bEnding; }));
}

int CExchange::ResyncsDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nResyncs;
}

bool CExchange::WaitFor(const std::function<bool()>& pred, milliseconds timeout) const
{
    auto end = Clock::now() + timeout;
    for (;;) {
        if (pred())
            return true;
        if (Clock::now() >= end)
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, milliseconds(20));
    }
}

void CExchange::Dial(const std::string& ext, int nRoomStatus)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back([this, ext, nRoomStatus] {
        m_state[ext].nRoomStatus = nRoomStatus;
        Record record("RE");
        record.Add("RN", ext).Add("RS", std::to_string(nRoomStatus));
        for (auto& link : m_links)
            if (!link->bEnding)
                Send(*link, record);
    });
}

void CExchange::RequestResync()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back([this] {
        for (auto& link : m_links)
            if (!link->bEnding)
                Send(*link, Stamped("DR"));
    });
}

void CExchange::EndLinks(bool bAbrupt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back([this, bAbrupt] {
        for (auto& link : m_links)
            EndLink(*link, bAbrupt);
    });
}

void CExchange::Send(Link& link, const Record& record)
{
    if (!link.conn->IsOpen())
        return;
    try {
        link.conn->Send(record);
    } catch (const LinkError& e) {
        Log("link " + std::to_string(link.nNumber) + " down: " + e.what());
        link.conn->Close();
    }
}

void CExchange::EndLink(Link& link, bool bAbrupt)
{
    if (!link.conn->IsOpen() || link.bEnding)
        return;
    if (bAbrupt) {
        Log("link " + std::to_string(link.nNumber) + " dropped");
        link.conn->Close();
        return;
    }
    Log("link " + std::to_string(link.nNumber) + " ending (LE)");
    link.conn->Send(Stamped("LE"));
    link.bEnding = true;
    link.endBy = Clock::now() + milliseconds(3000);
}

void CExchange::StartLink(std::unique_ptr<Connection> conn)
{
    auto link = std::make_unique<Link>();
    link->conn = std::move(conn);
    link->nNumber = ++m_nLinksStarted;
    Log("link " + std::to_string(link->nNumber) + " up with " + link->conn->Peer());
    Link& l = *link;
    m_links.push_back(std::move(link));

    // The exchange's side of the link start: LS, then what it is (LD) and
    // which records it takes (LR), then LA; the front office answers LA.
    Send(l, Stamped("LS"));
    Record ld = Stamped("LD");
    ld.Add("V#", "1.0").Add("IF", "PB");
    Send(l, ld);
    for (const auto& [type, fields] : KnownRecords()) {
        if (!m_options.describe.empty() && !m_options.describe.count(type))
            continue;
        Record lr("LR");
        lr.Add("RI", type).Add("FL", fields);
        Send(l, lr);
    }
    Send(l, Stamped("LA"));
    ++l.nOutstandingAlive;  // the front office's LA answers it
    if (m_options.bResyncOnStart && !m_bAskedResync) {
        m_bAskedResync = true;
        Send(l, Stamped("DR"));
    }
    m_changed.notify_all();
}

void CExchange::Apply(const Record& record)
{
    const std::string& type = record.Type();
    const std::string ext = record.Get("RN");
    if (type == "GI") {
        m_state[ext].bCheckedIn = true;
    } else if (type == "GO") {
        m_state[ext].bCheckedIn = false;
    } else if (type == "GC") {
        const std::string from = record.Get("RO");
        if (!from.empty() && from != ext) {
            ExtensionState& source = m_state[from];
            ExtensionState& target = m_state[ext];
            int nTargetStatus = target.nRoomStatus;
            target = source;
            target.nRoomStatus = nTargetStatus;
            int nSourceStatus = source.nRoomStatus;
            source = ExtensionState();
            source.nRoomStatus = nSourceStatus;
        }
    } else if (type == "RE") {
        ExtensionState& state = m_state[ext];
        if (record.Has("CS"))
            state.nClassOfService = ToInt(record.Get("CS"), state.nClassOfService);
        if (record.Has("DN"))
            state.nDnd = ToInt(record.Get("DN"), state.nDnd);
        if (record.Has("ML"))
            state.nLamp = ToInt(record.Get("ML"), state.nLamp);
        if (record.Has("RS"))
            state.nRoomStatus = ToInt(record.Get("RS"), state.nRoomStatus);
    } else if (type == "WR") {
        m_state[ext].wakeup = record.Get("DA") + " " + record.Get("TI");
    } else if (type == "WC") {
        m_state[ext].wakeup.clear();
    } else if (type == "XL") {
        m_state[ext].messages.push_back(record.Get("MT"));
    }
}

void CExchange::Handle(Link& link, const Received& got)
{
    m_records.push_back({link.nNumber, got.body});
    if (!got.record) {
        Log("link " + std::to_string(link.nNumber) + ": unreadable record: " + got.error);
        return;
    }
    const Record& record = *got.record;
    const std::string& type = record.Type();
    Log("link " + std::to_string(link.nNumber) + " received " + got.body);

    if (type == "LA") {
        if (link.nOutstandingAlive > 0)
            --link.nOutstandingAlive;
        else if (!link.bEnding) {
            std::this_thread::sleep_for(m_options.aliveAnswerDelay);
            Send(link, Stamped("LA"));
        }
        return;
    }
    if (type == "LE") {
        // Everything the front office sent before LE has been read.
        Log("link " + std::to_string(link.nNumber) + " ended by the front office");
        link.conn->Close();
        return;
    }
    if (IsLinkRecord(type))
        return;
    if (type == "DS") {
        m_state.clear();  // the resync brings the whole state
        return;
    }
    if (type == "DE") {
        ++m_nResyncs;
        return;
    }

    const bool bRefused = m_options.refuse.count(type) != 0;
    if (bRefused)
        Log("refused " + got.body);
    else
        Apply(record);
    if (type == "WR" && !link.bEnding) {
        Record wa("WA");
        wa.Add("RN", record.Get("RN")).Add("DA", record.Get("DA")).Add("TI", record.Get("TI"));
        wa.Add("AS", bRefused ? "UR" : m_options.answerStatus);
        link.answers.push_back({Clock::now() + m_options.answerDelay, wa});
    }

    ++m_nDataRecords;
    if (m_options.nEndAfter > 0 && !m_bEnded && m_nDataRecords >= m_options.nEndAfter) {
        m_bEnded = true;
        EndLink(link, m_options.bAbrupt);
    }
}

void CExchange::Run()
{
    Clock::time_point nextConnect = Clock::now();
    while (!m_bStop) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& job : m_posted)
                job();
            m_posted.clear();

            // Links that are gone make room for new ones.
            for (auto& link : m_links)
                if (link->bEnding && link->conn->IsOpen() && Clock::now() > link->endBy)
                    link->conn->Close();
            size_t nBefore = m_links.size();
            m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                         [](const auto& p) { return !p->conn->IsOpen(); }),
                          m_links.end());
            if (m_links.size() != nBefore)
                nextConnect = Clock::now() + m_options.reconnectDelay;

            if (m_pListener) {
                while (auto conn = m_pListener->Accept(milliseconds(0)))
                    StartLink(std::move(conn));
            } else if (m_links.empty() && Clock::now() >= nextConnect) {
                for (const Endpoint& to : m_options.connectTo) {
                    try {
                        StartLink(ConnectTo(to, milliseconds(1000)));
                    } catch (const LinkError& e) {
                        Log(std::string("no link: ") + e.what());
                    }
                }
                nextConnect = Clock::now() + m_options.reconnectDelay;
            }

            for (auto& link : m_links) {
                auto now = Clock::now();
                auto& answers = link->answers;
                while (!answers.empty() && answers.front().due <= now && !link->bEnding) {
                    const Record& wa = answers.front().record;
                    if (wa.Get("AS") != "UR")
                        m_state[wa.Get("RN")].wakeup.clear();  // the call has been made
                    Send(*link, wa);
                    answers.erase(answers.begin());
                }
            }
            m_changed.notify_all();
        }

        // Wait for any link to have something, without holding the lock.
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& link : m_links)
                fds.push_back({link->conn->Fd(), POLLIN, 0});
        }
        int nWait = 20;
        if (fds.empty())
            ::poll(nullptr, 0, nWait);
        else if (::poll(fds.data(), fds.size(), nWait) <= 0)
            continue;

        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& link : m_links) {
            if (!link->conn->IsOpen())
                continue;
            try {
                // Everything that is there now, then back to the others.
                for (int n = 0; n < 512; ++n) {
                    std::optional<Received> got = link->conn->Receive(milliseconds(0));
                    if (!got)
                        break;
                    Handle(*link, *got);
                    if (!link->conn->IsOpen())
                        break;
                }
            } catch (const LinkError& e) {
                Log("link " + std::to_string(link->nNumber) + " closed: " + e.what());
                link->conn->Close();
            }
        }
        m_changed.notify_all();
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& link : m_links) {
        try {
            if (link->conn->IsOpen() && !link->bEnding)
                link->conn->Send(Stamped("LE"));
        } catch (const LinkError&) {
        }
        link->conn->Close();
    }
    m_links.clear();
}

} // namespace fias
