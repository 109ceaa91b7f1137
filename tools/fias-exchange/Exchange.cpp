/*
 * Plays the exchange's end of a FIAS link to a hotel system, under one of three profiles that
 * differ in how a link starts and how strictly it is kept. One worker thread accepts or dials
 * links, sends what is due and hands received records to the strict or the lenient handler, which
 * update the state. After construction, public methods do no socket work: they copy state, change
 * settings or queue records and jobs that the worker takes up on a later pass. One mutex guards
 * what is shared, and the worker holds it except around its wait for input.
 */
#include "Exchange.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <ctime>
#include <thread>

namespace fias {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using RecordList = std::vector<std::pair<std::string, std::string>>;

// The record types the exchange takes, with the fields it wants in each:
// what its LR records describe. The strict list is the shipped LR set of
// the public exchange-side daemon.
const RecordList& KnownRecords(Profile profile)
{
    // The second text is two-character tags run together: "RNG#GSSF" reads RN, G#, GS, SF.
    // SendDescription sends one LR for each pair, in list order. Being static, the list is built
    // once and the returned reference stays valid.
    static const RecordList strict = {
        {"GI", "RNG#GNGLGSSFA0A1A2A3"},
        {"GO", "RNG#GSSF"},
        {"GC", "RNG#GNGLGSROA0A1A2A3"},
        {"RE", "RNRSMLCSDN"},
        {"WR", "DATIRN"},
        {"WC", "DATIRN"},
        {"WA", "DATIRNAS"},
        {"PS", "DATIRNPTDDDUTAMAM#P#MPSO"},
        {"PA", "ASDAP#RNTI"},
    };
    // Has the XL and resync records, which the strict list leaves out, and no PS or PA.
    static const RecordList lenient = {
        {"GI", "RNG#GNGSDATI"}, {"GO", "RNG#GSDATI"}, {"GC", "RNROG#GNDATI"}, {"RE", "RNCSDNMLRS"},
        {"WR", "RNDATI"},       {"WC", "RNDATI"},     {"WA", "RNDATIAS"},     {"XL", "RNMIMTDATI"},
        {"DR", "DATI"},         {"DS", "DATI"},       {"DE", "DATI"},
    };
    return profile == Profile::Lenient ? lenient : strict;
}

// The fields each of the strict exchange's handlers reads; the others are
// recorded as having arrived and change nothing.
const std::map<std::string, std::set<std::string>>& HandlerFields()
{
    // ApplyStrict uses this twice: a type without an entry is not applied, and a field outside its
    // type's set reads as empty. WA and PS are in the strict LR list but not here, as the exchange
    // sends those itself.
    static const std::map<std::string, std::set<std::string>> fields = {
        {"GI", {"RN", "G#", "GN", "GL", "GS", "SF", "A0", "A1", "A2", "A3"}},
        {"GO", {"RN", "G#", "GS", "SF"}},
        {"GC", {"RN", "G#", "GN", "GL", "GS", "RO", "A0", "A1", "A2", "A3"}},
        {"RE", {"RN", "RS", "ML", "CS", "DN"}},
        {"WR", {"DA", "TI", "RN"}},
        {"WC", {"DA", "TI", "RN"}},
        {"PA", {"AS", "DA", "P#", "RN", "TI"}},
    };
    return fields;
}

// Tells the records that run the link from those that carry data. DS and DE are not among them, so
// Handle, which must leave out a resync's marks when it counts data, tests for those as well.
bool IsLinkRecord(const std::string& type)
{
    return type == "LS" || type == "LD" || type == "LR" || type == "LA" || type == "LE";
}

// Takes the text only when stoi used up the whole of it, so "12a" gives nullopt rather than 12.
// Empty text and a number too large for an int make stoi throw, which ends in nullopt too.
std::optional<int> ToInt(const std::string& text)
{
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

int ToInt(const std::string& text, int fallback)
{
    return ToInt(text).value_or(fallback);
}

// A FIAS boolean as the exchange's handlers read it: "Y" is on and any
// other value off; an empty value, and "0", count as not given.
std::optional<int> YesNo(const std::string& value)
{
    if (value.empty() || value == "0")
        return std::nullopt;
    return value == "Y" ? 1 : 0;
}

// The lenient reading: 0/1 and N/Y.
int ZeroOne(const std::string& value, int fallback)
{
    if (value == "Y")
        return 1;
    if (value == "N")
        return 0;
    // Other numbers pass unchanged, so "2" gives 2; text that is no number gives the fallback, for
    // which Apply passes the present value.
    return ToInt(value, fallback);
}

Record Stamped(const char* type)
{
    Record record(type);
    record.Add("DA", DateNow()).Add("TI", TimeNow());
    return record;
}

// DA (YYMMDD) and TI (HHMMSS or HHMM) in the local clock; nullopt when they
// are not a time.
std::optional<std::chrono::system_clock::time_point> LocalTime(const std::string& da, const std::string& ti)
{
    // std::stoi would take a leading sign or blank, so each character is checked first; after that
    // the conversions below cannot throw.
    auto digits = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (da.size() != 6 || (ti.size() != 6 && ti.size() != 4) || !digits(da) || !digits(ti))
        return std::nullopt;
    std::tm tm{};
    // tm_year counts from 1900 and the two digits are read as 20YY: "25" gives 125, the year 2025.
    // tm_mon counts from 0, so "01" becomes 0.
    tm.tm_year = 100 + std::stoi(da.substr(0, 2));
    tm.tm_mon = std::stoi(da.substr(2, 2)) - 1;
    tm.tm_mday = std::stoi(da.substr(4, 2));
    tm.tm_hour = std::stoi(ti.substr(0, 2));
    tm.tm_min = std::stoi(ti.substr(2, 2));
    tm.tm_sec = ti.size() == 6 ? std::stoi(ti.substr(4, 2)) : 0;
    // -1 lets mktime work out whether summer time holds at that date.
    tm.tm_isdst = -1;
    // mktime would quietly carry values out of range into the next unit, turning month 13 into
    // January of the next year, so they are refused here. Hours, minutes and seconds need no lower
    // bound, being read from digits alone.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59)
        return std::nullopt;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

} // namespace

Profile ParseProfile(const std::string& name)
{
    // The names are ProfileName's, so that each is written once.
    const Profile kProfiles[] = {Profile::Strict, Profile::WaitsForLa, Profile::Lenient};
    // The match is exact, case included.
    for (Profile profile : kProfiles)
        if (name == ProfileName(profile))
            return profile;
    throw std::invalid_argument("unknown profile '" + name + "' (" + ProfileName(Profile::Strict) + ", " +
                                ProfileName(Profile::WaitsForLa) + " or " + ProfileName(Profile::Lenient) + ")");
}

const char* ProfileName(Profile profile)
{
    switch (profile) {
    case Profile::Strict: return "strict";
    case Profile::WaitsForLa: return "waits-for-la";
    case Profile::Lenient: return "lenient";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Where a link is in its life.
enum class Phase {
    // The three waiting phases run against Link::deadline, which Tick checks, while HandleStrict
    // moves a link on when a record comes. SendToAll uses a link only in Up and Lenient.
    WaitSync,  // strict, just connected: waiting for the hotel system's LS
    WaitLa,    // LD and LR sent: waiting for the hotel system's LA
    WaitLsLa,  // LS sent: waiting for LS, LA or LD
    Up,        // the data state
    Lenient,   // the lenient profile's one state
};

// One connection and where its protocol stands. CloseLink closes the connection but leaves the
// Link in m_links, since its callers may be going through that list; Run erases it on its next
// pass.
struct CExchange::Link {
    std::unique_ptr<Connection> conn;
    int nNumber = 0;
    Phase phase = Phase::WaitSync;
    Clock::time_point deadline{};  // of the wait in WaitSync, WaitLa, WaitLsLa
    bool bUp = false;              // reached the data state once
    bool bChecking = false;        // the WaitLsLa is a link check
    Clock::time_point lastTraffic{};
    // The connection's total at the last read; Run takes the difference to find what is new.
    size_t nNoise = 0;          // bytes outside frames seen so far
    int nOutstandingAlive = 0;  // lenient: LA records sent and not yet answered
    bool bEnding = false;       // LE sent: reading what is still on its way
    Clock::time_point endBy{};
    struct Answer {
        Clock::time_point due;
        Record record;
    };
    // In order of due time, as answerDelay is the same for each, so Tick need only look at the
    // front.
    std::vector<Answer> answers;  // lenient: wakeup answers waiting for their time
};

// A wakeup call with the answers still to be given. script holds the AS values to send in turn and
// nNext the index of the next; Tick erases the wakeup with its last answer, so nNext stays within
// the script.
struct CExchange::Wakeup {
    std::string ext;
    std::string da;
    std::string ti;
    Clock::time_point due;
    // The wakeup's time by the wall clock, which the steady clock used for
    // waiting may run a little ahead of.
    std::chrono::system_clock::time_point wallDue{};
    std::vector<std::string> script;
    size_t nNext = 0;
};

// A charge as it was made, kept also after its PA so that ResendCharge can repeat it with the same
// date, time and number. lastSent is at first the time it was made, then that of the latest
// sending.
struct CExchange::Posting {
    std::string postingNo;
    Record record;
    Clock::time_point lastSent{};
    bool bAnswered = false;
};

// An encoding given in the options wins; otherwise it is UTF-8 for the lenient profile and CP850
// for the two others. m_encoding has to be initialised before m_codec, which is built from it.
CExchange::CExchange(ExchangeOptions options)
    : m_options(std::move(options))
    , m_encoding(!m_options.encoding.empty()             ? m_options.encoding
                 : m_options.profile == Profile::Lenient ? "UTF-8"
                                                         : "CP850")
    , m_codec(m_encoding)
{
    // Tick takes script[0] without looking at the size, so an empty default script must not get
    // in.
    if (m_options.wakeupAnswers.empty())
        throw std::invalid_argument("the wakeup answers are empty");
    if (m_options.connectTo.empty()) {
        m_pListener = std::make_unique<Listener>(m_options.listenAt);
        // Set on the listening socket so that accepted connections start with this size; StartLink
        // sets it on each connection too, which covers those the exchange dials.
        if (m_options.nReceiveBuffer > 0)
            setsockopt(m_pListener->Fd(), SOL_SOCKET, SO_RCVBUF, &m_options.nReceiveBuffer,
                       sizeof m_options.nReceiveBuffer);
        m_nPort = m_pListener->Port();
    }
    // Started last: Run uses the listener, the codec and the options at once, and a constructor
    // that throws above leaves no thread behind.
    m_thread = std::thread([this] { Run(); });
}

CExchange::~CExchange()
{
    // Run sees the flag at the top of its loop, then sends LE on the open links and closes them.
    // The join waits for the pass under way, which may include connection attempts of up to 1000
    // ms each.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Callers hold m_mutex, so the callback must not call methods that take it, such as State() or
// Records(): the mutex is not recursive and the thread would wait for itself.
void CExchange::Log(const std::string& line)
{
    if (m_options.log)
        m_options.log(line);
}

// Hands out a copy made under the lock, as the list getters below do, so the caller can go through
// it while the worker carries on.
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

std::vector<SentRecord> CExchange::Sent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
}

std::vector<GuestRecord> CExchange::Guests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_guests;
}

std::vector<ChargeAnswer> CExchange::ChargeAnswers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_chargeAnswers;
}

// A link counts once, when it first reaches the data state; under the lenient profile that is as
// soon as it is connected.
int CExchange::LinksStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLinksStarted;
}

// Stays true during a link check, when the phase is back at WaitLsLa; IsSending is the stricter
// test, false until the check is answered.
bool CExchange::IsUp(const Link& link) const
{
    if (!link.conn->IsOpen() || link.bEnding)
        return false;
    return link.phase == Phase::Lenient || link.bUp;
}

int CExchange::LinksUp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_links.begin(), m_links.end(), [this](const auto& p) { return IsUp(*p); }));
}

int CExchange::ResyncsDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nResyncs;
}

int CExchange::LinkChecksSent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLinkChecks;
}

// Counts the checks that ran out of time or were met by a record other than LS, LA or LD.
int CExchange::LinkCheckFailures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLinkCheckFailures;
}

std::vector<std::string> CExchange::Closures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closures;
}

// Calls pred without the lock, because a predicate that uses the getters takes it itself. pred is
// tried at least once, even with a zero timeout.
bool CExchange::WaitFor(const std::function<bool()>& pred, milliseconds timeout) const
{
    auto end = Clock::now() + timeout;
    for (;;) {
        if (pred())
            return true;
        if (Clock::now() >= end)
            return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        // A change between pred and this wait goes unnoticed, so the wait is cut to 20 ms and pred
        // is tried again.
        m_changed.wait_for(lock, milliseconds(20));
    }
}

// Changes the state at once and queues an RE record, which waits in m_heldBack until Tick finds a
// link that can send.
void CExchange::Dial(const std::string& ext, int nRoomStatus)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state[ext].nRoomStatus = nRoomStatus;
    Record record("RE");
    record.Add("RN", ext).Add("RS", std::to_string(nRoomStatus));
    m_heldBack.push_back(record);
}

// Checks before queueing, since an encoding failure later in Send would only be logged, while here
// the caller gets the exception. The record is queued unconverted because Send converts it itself.
void CExchange::SendFromRoomPhone(const Record& record)
{
    m_codec.ToWire(record);  // throws when the link cannot carry it
    for (const Field& field : record.Fields())
        if (!CanCarry(field.value))
            throw std::invalid_argument("the value of " + field.tag + " holds '|', STX or ETX");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heldBack.push_back(record);
}

std::string CExchange::PostCharge(const Charge& charge)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The counter moves on only when the caller gave no number.
    const std::string postingNo = charge.postingNo.empty() ? std::to_string(m_nNextPosting++) : charge.postingNo;
    Record ps("PS");
    ps.Add("DA", DateNow()).Add("TI", TimeNow()).Add("RN", charge.room).Add("PT", charge.postingType);
    if (!charge.dialled.empty())
        ps.Add("DD", charge.dialled);
    if (!charge.duration.empty())
        ps.Add("DU", charge.duration);
    ps.Add("TA", charge.amount).Add("P#", postingNo);
    // lastSent starts at the present time so that Tick does not take the new posting for one
    // already due a resend.
    m_postings.push_back({postingNo, ps, Clock::now(), false});
    m_heldBack.push_back(ps);
    return postingNo;
}

// Queues the stored record, so number, DA and TI are those of the first sending. A charge can be
// repeated even after its PA came, as bAnswered is not looked at here.
void CExchange::ResendCharge(const std::string& postingNo)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Posting& posting : m_postings)
        if (posting.postingNo == postingNo) {
            m_heldBack.push_back(posting.record);
            return;
        }
    throw std::invalid_argument("no posting " + postingNo + " was made");
}

void CExchange::RequestResync()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The job runs on the worker with the lock already held, so it must not take m_mutex. DR goes
    // to the links that can send at that moment and is not held back for later ones.
    m_posted.push_back([this] { SendToAll(Stamped("DR")); });
}

void CExchange::EndLinks(bool bAbrupt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back([this, bAbrupt] {
        for (auto& link : m_links)
            EndLink(*link, bAbrupt);
    });
}

void CExchange::Cut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back([this] {
        for (auto& link : m_links)
            if (link->conn->IsOpen())
                CloseLink(*link, "cut (reset)", true);
    });
}

// Handle counts down over the readable records of all links together, link records included: with
// 3, the connection is reset after the third has been handled. Zero or less turns the cut off.
void CExchange::CutAfter(int nRecords)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nCutAfter = nRecords > 0 ? nRecords : 0;
}

// Only reading stops: Run still ticks and sends meanwhile, so incoming data piles up in the socket
// buffers. A zero or negative duration ends a stall early.
void CExchange::StallReading(milliseconds duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stallUntil = Clock::now() + duration;
    Log(duration.count() > 0 ? "reading nothing for " + std::to_string(duration.count()) + " ms" : "reading again");
}

// An empty ext sets the answers for extensions without their own. Wakeups already scheduled keep
// the script that ScheduleWakeup copied.
void CExchange::SetWakeupAnswers(const std::string& ext, std::vector<std::string> answers)
{
    if (answers.empty())
        throw std::invalid_argument("a wakeup needs at least one answer");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ext.empty())
        m_options.wakeupAnswers = std::move(answers);
    else
        m_options.wakeupAnswersFor[ext] = std::move(answers);
}

// Writes one record and notes it in m_sent once the connection has taken it. A record the encoding
// cannot carry is logged and skipped with the link left open; a failed write closes the link, and
// a later Send on it does nothing.
void CExchange::Send(Link& link, const Record& record)
{
    if (!link.conn->IsOpen())
        return;
    SentRecord entry;
    entry.nLink = link.nNumber;
    entry.body = record.Body();
    entry.type = record.Type();
    entry.at = std::chrono::system_clock::now();
    try {
        Record wire = m_codec.IsUtf8() ? record : m_codec.ToWire(record);
        entry.wire = wire.Body();
        link.conn->Send(wire);
        link.lastTraffic = Clock::now();
        m_sent.push_back(std::move(entry));
        // Sleeps with the lock held, so the pause also holds up the getters and the other links.
        if (m_options.sendPause.count() > 0)
            std::this_thread::sleep_for(m_options.sendPause);
    } catch (const EncodingError& e) {
        Log("link " + std::to_string(link.nNumber) + ": not sent: " + entry.body + ": " + e.what());
    } catch (const LinkError& e) {
        CloseLink(link, std::string("write failed: ") + e.what());
    }
}

bool CExchange::IsSending(const Link& link) const
{
    return link.conn->IsOpen() && !link.bEnding && (link.phase == Phase::Up || link.phase == Phase::Lenient);
}

void CExchange::SendToAll(const Record& record)
{
    for (auto& link : m_links)
        if (IsSending(*link))
            Send(*link, record);
}

// Does nothing on a closed link, so m_closures keeps one line for a link, with the first reason.
void CExchange::CloseLink(Link& link, const std::string& reason, bool bReset)
{
    if (!link.conn->IsOpen())
        return;
    if (bReset) {
        // A linger time of 0 makes close drop unsent data and send a reset in place of the orderly
        // end.
        linger hard{1, 0};
        setsockopt(link.conn->Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    link.conn->Close();
    const std::string line = "link " + std::to_string(link.nNumber) + " closed: " + reason;
    m_closures.push_back(line);
    Log(line);
}

// Without bAbrupt the link stays open for up to 3000 ms after LE, so that records still on their
// way are read; Tick closes it after that if it is still open.
void CExchange::EndLink(Link& link, bool bAbrupt)
{
    if (!link.conn->IsOpen() || link.bEnding)
        return;
    if (bAbrupt) {
        CloseLink(link, "dropped");
        return;
    }
    Log("link " + std::to_string(link.nNumber) + " ending (LE)");
    Send(link, Stamped("LE"));
    link.bEnding = true;
    link.endBy = Clock::now() + milliseconds(3000);
}

// Sends LD, then one LR for each known record type, narrowed to m_options.describe when that is
// not empty, then LA if asked for.
void CExchange::SendDescription(Link& link, bool bWithAlive)
{
    Record ld = Stamped("LD");
    ld.Add("V#", "1.0").Add("IF", "PB");
    Send(link, ld);
    for (const auto& [type, fields] : KnownRecords(m_options.profile)) {
        if (!m_options.describe.empty() && !m_options.describe.count(type))
            continue;
        Record lr("LR");
        lr.Add("RI", type).Add("FL", fields);
        Send(link, lr);
    }
    if (bWithAlive)
        Send(link, Stamped("LA"));
}

void CExchange::StartLink(std::unique_ptr<Connection> conn)
{
    if (m_options.nReceiveBuffer > 0)
        setsockopt(conn->Fd(), SOL_SOCKET, SO_RCVBUF, &m_options.nReceiveBuffer, sizeof m_options.nReceiveBuffer);
    auto link = std::make_unique<Link>();
    link->conn = std::move(conn);
    link->nNumber = ++m_nLinksOpened;
    link->lastTraffic = Clock::now();
    // The Link lives on the heap, so l stays valid when its pointer moves into m_links and when
    // the vector grows.
    Link& l = *link;
    m_links.push_back(std::move(link));
    Log("link " + std::to_string(l.nNumber) + " connected with " + l.conn->Peer() + " (" +
        ProfileName(m_options.profile) + ")");

    switch (m_options.profile) {
    case Profile::Strict:
        // The hotel system speaks first; the exchange waits for its LS.
        l.phase = Phase::WaitSync;
        l.deadline = Clock::now() + m_options.linkTimeout;
        break;
    case Profile::WaitsForLa:
        Send(l, Stamped("LS"));
        SendDescription(l, false);
        l.phase = Phase::WaitLa;
        l.deadline = Clock::now() + m_options.linkTimeout;
        break;
    case Profile::Lenient:
        // LS, then what it is (LD) and which records it takes (LR), then LA;
        // the hotel system answers LA.
        l.phase = Phase::Lenient;
        ++m_nLinksStarted;
        Send(l, Stamped("LS"));
        SendDescription(l, true);
        // Counts the LA that SendDescription just sent, so that HandleLenient takes the hotel
        // system's LA as the answer and does not answer back.
        ++l.nOutstandingAlive;
        // DR goes out once in the exchange's life, not on each new link.
        if (m_options.bResyncOnStart && !m_bAskedResync) {
            m_bAskedResync = true;
            Send(l, Stamped("DR"));
        }
        break;
    }
    m_changed.notify_all();
}

// Serves the lenient profile: it keeps no guest list, makes no room checks and passes over types
// it does not know. An extension not seen before gets a fresh state through operator[].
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
        // The guest's state moves from RO to RN while the room status stays with its room. With
        // status 3 in the old room and 1 in the new, the new one takes over the rest but keeps 1,
        // and the old one is cleared but keeps 3.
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
        // Fields that are missing or unreadable leave the state as it was.
        ExtensionState& state = m_state[ext];
        if (record.Has("CS"))
            state.nClassOfService = ToInt(record.Get("CS"), state.nClassOfService);
        if (record.Has("DN"))
            state.nDnd = ZeroOne(record.Get("DN"), state.nDnd);
        if (record.Has("ML"))
            state.nLamp = ZeroOne(record.Get("ML"), state.nLamp);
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

// Unless bRefused is set, DA and TI must be a time that LocalTime accepts, since *when is used
// unchecked; ApplyStrict tests them first.
void CExchange::ScheduleWakeup(const Record& record, bool bRefused)
{
    const std::string ext = record.Get("RN");
    Wakeup wakeup;
    wakeup.ext = ext;
    wakeup.da = record.Get("DA");
    wakeup.ti = record.Get("TI");
    if (bRefused) {
        // The refusal goes out through the same queue as the other answers. wallDue stays at the
        // clock's epoch, so the wall clock test in Tick does not delay it.
        wakeup.due = Clock::now();
        wakeup.script = {"UR"};
    } else {
        auto when = LocalTime(wakeup.da, wakeup.ti);
        auto now = std::chrono::system_clock::now();
        // A time ten seconds ahead on the wall clock becomes now plus ten seconds on the steady
        // clock; one already past is due at once.
        wakeup.due = Clock::now() +
                     (*when > now ? std::chrono::duration_cast<Clock::duration>(*when - now) : Clock::duration::zero());
        wakeup.wallDue = *when;
        auto it = m_options.wakeupAnswersFor.find(ext);
        wakeup.script = it != m_options.wakeupAnswersFor.end() ? it->second : m_options.wakeupAnswers;
        m_state[ext].wakeup = wakeup.da + " " + wakeup.ti;
    }
    m_wakeups.push_back(std::move(wakeup));
}

// The result becomes the record's bApplied. It is false for a type without a handler, a refused
// type, a missing room number, a GC into another, reserved room without the share flag and a WR
// without a valid time.
bool CExchange::ApplyStrict(Link& link, const Record& record)
{
    const std::string& type = record.Type();
    auto handler = HandlerFields().find(type);
    if (handler == HandlerFields().end()) {
        Log("link " + std::to_string(link.nNumber) + ": no handler for " + type + " records");
        return false;
    }
    // A field the handler does not know looks empty here, though GI and GC still note its tag in
    // the guest's fields.
    auto get = [&](const char* tag) { return handler->second.count(tag) ? record.Get(tag) : std::string(); };
    if (m_options.refuse.count(type)) {
        Log("refused " + record.Body());
        // A refused WR still gets an answer, UR; other refused types are only logged.
        if (type == "WR")
            ScheduleWakeup(record, true);
        return false;
    }
    const std::string room = get("RN");
    // Comes ahead of the room check, since a PA is matched by its posting number and needs no
    // room.
    if (type == "PA") {
        ChargeAnswer answer{link.nNumber, get("P#"), room, get("AS"), record.Body(), std::chrono::system_clock::now()};
        for (Posting& posting : m_postings)
            if (posting.postingNo == answer.postingNo)
                posting.bAnswered = true;
        m_chargeAnswers.push_back(std::move(answer));
        return true;
    }
    if (room.empty()) {
        Log("link " + std::to_string(link.nNumber) + ": " + type + " without a room number: " + record.Body());
        return false;
    }
    auto reservations = [&](const std::string& r) {
        return std::count_if(m_guests.begin(), m_guests.end(), [&](const GuestRecord& g) { return g.room == r; });
    };
    const std::string guestNo = get("G#");
    const std::string share = get("GS").empty() ? "N" : get("GS");
    if (type == "GI") {
        // Only logged: the guest is added all the same, so a room can hold several reservations.
        if (reservations(room) > 0 && share == "N")
            Log("room " + room + " is reserved but the share flag is not set");
        m_guests.push_back({guestNo, room, get("GN"), get("GL"), share, {}});
        for (const Field& field : record.Fields())
            m_guests.back().fields.push_back(field.tag);
        m_state[room].bCheckedIn = true;
    } else if (type == "GO") {
        if (!guestNo.empty()) {
            // Counted before the guest is taken out: with two in the room, the first GO finds 2
            // and leaves it checked in, the second finds 1 and clears the flag.
            if (reservations(room) <= 1)
                m_state[room].bCheckedIn = false;
            m_guests.erase(std::remove_if(m_guests.begin(), m_guests.end(),
                                          [&](const GuestRecord& g) { return g.guestNo == guestNo; }),
                           m_guests.end());
        } else {
            m_state[room].bCheckedIn = false;  // the reservations stay
        }
    } else if (type == "GC") {
        // Without RO the record changes the guest's data within the same room.
        const std::string old = get("RO").empty() ? room : get("RO");
        if (reservations(old) == 1)
            m_state[old].bCheckedIn = false;
        auto nNew = reservations(room);
        if (share == "N" && nNew > 0 && old != room) {
            Log("room " + room + " is already reserved and the share flag is not set");
            return false;
        }
        // Moving the only guest of 8101 to an empty 8102 clears 8101 above and sets 8102 here. A
        // change within a room of one reservation had its flag cleared above and gets it back.
        if ((nNew == 0 && old != room) || (nNew == 1 && old == room))
            m_state[room].bCheckedIn = true;
        // Overwrites the whole entry, so a name or language missing from the record becomes empty.
        for (GuestRecord& g : m_guests)
            if (g.guestNo == guestNo) {
                g.room = room;
                g.name = get("GN");
                g.language = get("GL");
                g.share = share;
                g.fields.clear();
                for (const Field& field : record.Fields())
                    g.fields.push_back(field.tag);
            }
    } else if (type == "RE") {
        // Unlike in Apply, a DN or ML of "0" and an RS of 0 change nothing here, while a CS of 0
        // is taken.
        ExtensionState& state = m_state[room];
        if (auto cs = ToInt(get("CS")))
            state.nClassOfService = *cs;
        if (auto dnd = YesNo(get("DN")))
            state.nDnd = *dnd;
        if (auto lamp = YesNo(get("ML")))
            state.nLamp = *lamp;
        if (auto rs = ToInt(get("RS")); rs && *rs != 0)
            state.nRoomStatus = *rs;
    } else if (type == "WR") {
        if (!LocalTime(get("DA"), get("TI"))) {
            Log("wakeup for " + room + " without a valid date and time: " + record.Body());
            return false;
        }
        ScheduleWakeup(record, false);
    } else if (type == "WC") {
        const std::string da = get("DA"), ti = get("TI");
        // An empty DA or TI matches any value, so a WC with only a room number drops all of that
        // room's wakeups.
        m_wakeups.erase(std::remove_if(m_wakeups.begin(), m_wakeups.end(),
                                       [&](const Wakeup& w) {
                                           return w.ext == room && (da.empty() || w.da == da) &&
                                                  (ti.empty() || w.ti == ti);
                                       }),
                        m_wakeups.end());
        m_state[room].wakeup.clear();
    }
    return true;
}

// Takes a link through its start and, once it is Up, passes data records to ApplyStrict. Before
// that a data record is not applied: it closes the link, or is ignored while the waits-for-la
// profile waits for its LA.
void CExchange::HandleStrict(Link& link, const Record& record, ReceivedRecord& entry)
{
    const std::string& type = record.Type();
    const bool bWaits = m_options.profile == Profile::WaitsForLa;
    auto becomeUp = [&] {
        link.phase = Phase::Up;
        link.bChecking = false;
        // First time only: a link that comes back from a check or a restart is not counted again.
        if (!link.bUp) {
            link.bUp = true;
            ++m_nLinksStarted;
            Log("link " + std::to_string(link.nNumber) + " up");
            if (m_options.bResyncOnStart && !m_bAskedResync) {
                m_bAskedResync = true;
                Send(link, Stamped("DR"));
            }
        }
    };
    auto restart = [&] {
        // LD and LR again (and LA, unless this exchange waits for the hotel
        // system's), then the hotel system's LA.
        SendDescription(link, !bWaits);
        link.phase = Phase::WaitLa;
        link.deadline = Clock::now() + m_options.linkTimeout;
    };
    entry.bApplied = false;

    switch (link.phase) {
    case Phase::WaitSync:
        if (type == "LS")
            restart();
        else
            CloseLink(link, "a " + type + " record before the link start");
        return;
    case Phase::WaitLa:
        if (type == "LA")
            becomeUp();
        else if (!bWaits)
            CloseLink(link, "LA expected, " + type + " came");
        else
            Log("link " + std::to_string(link.nNumber) + ": waiting for LA, ignored " + entry.body);
        return;
    case Phase::WaitLsLa:
        if (type == "LS") {
            restart();
        } else if (type == "LA") {
            becomeUp();
        } else if (type == "LD") {
            // LD is enough to show that the other side is there; the strict profile also answers
            // it with LA.
            if (!bWaits)
                Send(link, Stamped("LA"));
            becomeUp();
        } else {
            // Ending a check this way counts as a failure; during a link start only the closure is
            // noted.
            if (link.bChecking)
                ++m_nLinkCheckFailures;
            CloseLink(link, "LS, LA or LD expected after LS, " + type + " came");
        }
        return;
    case Phase::Up: break;
    case Phase::Lenient: return;
    }

    if (type == "LS") {
        // The hotel system may start over on a link that is up; SendToAll then passes the link
        // over until LA comes.
        restart();
    } else if (type == "LE") {
        CloseLink(link, "LE from the hotel system");
    } else if (type == "DS") {
        // Until DE, Tick holds back wakeup answers and queued records and starts no link check.
        m_bInResync = true;
    } else if (type == "DE") {
        m_bInResync = false;
        ++m_nResyncs;
    } else if (!IsLinkRecord(type)) {
        entry.bApplied = ApplyStrict(link, record);
    }
}

// Has no start to get through: data records are applied from the first one on, whatever the hotel
// system has sent before.
void CExchange::HandleLenient(Link& link, const Record& record, ReceivedRecord& entry)
{
    const std::string& type = record.Type();
    if (type == "LA") {
        // An LA that meets an outstanding one is its answer and gets none itself; otherwise it is
        // the hotel system's own question and gets an LA back. Without the count, both sides could
        // go on answering each other.
        if (link.nOutstandingAlive > 0)
            --link.nOutstandingAlive;
        else if (!link.bEnding) {
            std::this_thread::sleep_for(m_options.aliveAnswerDelay);
            Send(link, Stamped("LA"));
        }
        return;
    }
    if (type == "LE") {
        // Everything the hotel system sent before LE has been read.
        CloseLink(link, "LE from the hotel system");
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
    if (bRefused) {
        Log("refused " + entry.body);
        entry.bApplied = false;
    } else {
        Apply(record);
    }
    // A refused WR is answered too, with UR and after the same delay. Once LE has been sent, no
    // answer is queued.
    if (type == "WR" && !link.bEnding) {
        Record wa("WA");
        wa.Add("RN", record.Get("RN")).Add("DA", record.Get("DA")).Add("TI", record.Get("TI"));
        wa.Add("AS", bRefused ? "UR" : m_options.answerStatus);
        link.answers.push_back({Clock::now() + m_options.answerDelay, wa});
    }
}

// Files what came in m_records first, so that it is kept even when it is unreadable or closes the
// link, then makes the checks that come before both handlers.
void CExchange::Handle(Link& link, const Received& got, size_t nNoise)
{
    ReceivedRecord entry;
    entry.nLink = link.nNumber;
    entry.wire = got.body;
    entry.body = got.body;
    entry.at = std::chrono::system_clock::now();
    std::optional<Record> record = got.record;
    if (record) {
        entry.type = record->Type();
        if (!m_codec.IsUtf8() || m_options.profile != Profile::Lenient) {
            try {
                record = m_codec.FromWire(*record);
                entry.body = record->Body();
            } catch (const EncodingError& e) {
                // The record then goes on with its text as it came.
                Log("link " + std::to_string(link.nNumber) + ": " + e.what() + " in " + got.body);
            }
        }
    }
    m_records.push_back(entry);
    // Points into m_records, so nothing may be appended there until the handler has set bApplied.
    ReceivedRecord& stored = m_records.back();
    link.lastTraffic = Clock::now();
    const std::string prefix = "link " + std::to_string(link.nNumber);

    // The lenient profile puts up with stray bytes; the others close the link without acting on
    // the record that came with them.
    if (nNoise > 0 && m_options.profile != Profile::Lenient) {
        stored.bApplied = false;
        CloseLink(link, std::to_string(nNoise) + " bytes outside a record (out of sequence)");
        return;
    }
    if (!record) {
        stored.bApplied = false;
        Log(prefix + ": unreadable record: " + got.error);
        // Once the link is up, an unreadable record is only logged.
        if (m_options.profile != Profile::Lenient && link.phase != Phase::Up)
            CloseLink(link, "an unreadable record during the link start");
        return;
    }
    Log(prefix + " received " + stored.body);

    if (m_options.profile == Profile::Lenient)
        HandleLenient(link, *record, stored);
    else
        HandleStrict(link, *record, stored);

    if (m_nCutAfter > 0 && --m_nCutAfter == 0) {
        CloseLink(link, "cut after the planned number of records (reset)", true);
        return;
    }
    const std::string& type = record->Type();
    if (IsLinkRecord(type) || type == "DS" || type == "DE" || type == "PA")
        return;
    // Counts over all links, whether or not the record was applied; m_bEnded makes the planned
    // ending happen once.
    ++m_nDataRecords;
    if (m_options.nEndAfter > 0 && !m_bEnded && m_nDataRecords >= m_options.nEndAfter) {
        m_bEnded = true;
        EndLink(link, m_options.bAbrupt);
    }
}

// Does what falls due by time, with the lock held: first each link's deadlines, checks and delayed
// answers, then, if some link can send, wakeup answers, charge resends and held-back records,
// which otherwise stay queued.
void CExchange::Tick()
{
    auto now = Clock::now();
    const bool bStrict = m_options.profile != Profile::Lenient;

    for (auto& link : m_links) {
        if (!link->conn->IsOpen())
            continue;
        if (link->bEnding) {
            if (now > link->endBy)
                CloseLink(*link, "LE sent, and the hotel system did not close");
            continue;
        }
        switch (link->phase) {
        case Phase::WaitSync:
            if (now >= link->deadline) {
                // No LS came: the exchange starts the link itself.
                Send(*link, Stamped("LS"));
                link->phase = Phase::WaitLsLa;
                link->deadline = now + m_options.linkTimeout;
            }
            break;
        case Phase::WaitLa:
            if (now >= link->deadline)
                CloseLink(*link, "no LA within " + std::to_string(m_options.linkTimeout.count()) + " ms");
            break;
        case Phase::WaitLsLa:
            if (now >= link->deadline) {
                if (link->bChecking)
                    ++m_nLinkCheckFailures;
                CloseLink(*link, "no answer to LS within " + std::to_string(m_options.linkTimeout.count()) + " ms");
            }
            break;
        case Phase::Up:
            // lastTraffic moves with both sending and receiving, so a check starts only on a link
            // that was quiet in both directions for linkCheck.
            if (!m_bInResync && now - link->lastTraffic >= m_options.linkCheck) {
                Send(*link, Stamped("LS"));
                ++m_nLinkChecks;
                link->phase = Phase::WaitLsLa;
                link->bChecking = true;
                link->deadline = now + m_options.linkTimeout;
            }
            break;
        case Phase::Lenient: {
            auto& answers = link->answers;
            while (!answers.empty() && answers.front().due <= now && link->conn->IsOpen()) {
                const Record& wa = answers.front().record;
                // With UR the WR was not applied, so an earlier wakeup of the extension must stay
                // in the state.
                if (wa.Get("AS") != "UR")
                    m_state[wa.Get("RN")].wakeup.clear();  // the call has been made
                Send(*link, wa);
                answers.erase(answers.begin());
            }
            break;
        }
        }
    }

    const bool bAnyUp = std::any_of(m_links.begin(), m_links.end(), [this](const auto& p) { return IsSending(*p); });
    if (!bAnyUp || (bStrict && m_bInResync))
        return;

    // The wakeup calls that are due: one answer each, the next one a retry
    // later; the wakeup ends with its last answer or one that is not RY.
    for (auto it = m_wakeups.begin(); it != m_wakeups.end();) {
        if (it->due > now || std::chrono::system_clock::now() < it->wallDue) {
            ++it;
            continue;
        }
        const std::string status = it->script[it->nNext++];
        Record wa("WA");
        wa.Add("DA", it->da).Add("TI", it->ti).Add("RN", it->ext).Add("AS", status);
        SendToAll(wa);
        // With the script RY, RY the first answer puts the next one off by wakeupRetry and the
        // second, being the last, ends the wakeup.
        if (status == "RY" && it->nNext < it->script.size()) {
            it->due = now + m_options.wakeupRetry;
            ++it;
        } else {
            if (status != "UR")
                m_state[it->ext].wakeup.clear();
            it = m_wakeups.erase(it);
        }
    }

    // Zero turns repeating off; for a single posting it ends when its PA sets bAnswered.
    if (m_options.chargeResend.count() > 0)
        for (Posting& posting : m_postings)
            if (!posting.bAnswered && now - posting.lastSent >= m_options.chargeResend) {
                m_heldBack.push_back(posting.record);
                posting.lastSent = now;
            }

    // Sending a PS restarts its resend interval, also when ResendCharge queued it.
    for (const Record& record : m_heldBack) {
        SendToAll(record);
        if (record.Type() == "PS")
            for (Posting& posting : m_postings)
                if (posting.postingNo == record.Get("P#"))
                    posting.lastSent = now;
    }
    m_heldBack.clear();
}

// Each pass has two locked parts, upkeep and reading, with an unlocked wait of up to 20 ms between
// them. Connections are opened and closed on this thread alone, so the descriptors given to poll
// stay valid while the lock is free.
void CExchange::Run()
{
    Clock::time_point nextConnect = Clock::now();
    while (!m_bStop) {
        bool bStalled = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& job : m_posted)
                job();
            m_posted.clear();

            // Links that are gone make room for new ones.
            size_t nBefore = m_links.size();
            // Erased here, where no loop over the links is running.
            m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                         [](const auto& p) { return !p->conn->IsOpen(); }),
                          m_links.end());
            if (m_links.size() != nBefore)
                nextConnect = Clock::now() + m_options.reconnectDelay;

            if (m_pListener) {
                // Takes the connections that are waiting, without blocking.
                while (auto conn = m_pListener->Accept(milliseconds(0)))
                    StartLink(std::move(conn));
            } else if (m_links.empty() && Clock::now() >= nextConnect) {
                // Dials the endpoints only when no link is left at all. An attempt may take up to
                // 1000 ms with the lock held, and the next round comes reconnectDelay later.
                for (const Endpoint& to : m_options.connectTo) {
                    try {
                        StartLink(ConnectTo(to, milliseconds(1000)));
                    } catch (const LinkError& e) {
                        Log(std::string("no link: ") + e.what());
                    }
                }
                nextConnect = Clock::now() + m_options.reconnectDelay;
            }

            Tick();
            // Read under the lock, since StallReading sets m_stallUntil from other threads.
            bStalled = Clock::now() < m_stallUntil;
            m_changed.notify_all();
        }

        // Wait for any link to have something, without holding the lock.
        std::vector<pollfd> fds;
        if (!bStalled) {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& link : m_links)
                if (link->conn->IsOpen())
                    fds.push_back({link->conn->Fd(), POLLIN, 0});
        }
        const int nWait = 20;
        // During a stall fds is empty as well, so this bare wait keeps the loop from spinning.
        if (fds.empty()) {
            ::poll(nullptr, 0, nWait);
            continue;
        }
        // A timeout and a failed or interrupted poll are treated alike: the loop goes round again.
        if (::poll(fds.data(), fds.size(), nWait) <= 0)
            continue;

        std::lock_guard<std::mutex> lock(m_mutex);
        // Tries each open link, not only those that poll reported.
        for (auto& link : m_links) {
            if (!link->conn->IsOpen())
                continue;
            try {
                // Everything that is there now, then back to the others.
                for (int n = 0; n < 512; ++n) {
                    // The cap of 512 keeps one busy link from holding up the others and Tick.
                    std::optional<Received> got = link->conn->Receive(milliseconds(0));
                    // The difference of two totals: 12 now against 9 at the last read gives 3 new
                    // stray bytes.
                    size_t nNoise = link->conn->DroppedBytes() - link->nNoise;
                    link->nNoise = link->conn->DroppedBytes();
                    if (!got) {
                        if (nNoise > 0 && m_options.profile != Profile::Lenient)
                            CloseLink(*link, std::to_string(nNoise) + " bytes outside a record (out of sequence)");
                        break;
                    }
                    Handle(*link, *got, nNoise);
                    // Handle may have closed the link.
                    if (!link->conn->IsOpen())
                        break;
                }
            } catch (const LinkError& e) {
                CloseLink(*link, e.what());
            }
        }
        m_changed.notify_all();
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& link : m_links) {
        // The last LE goes straight to the connection, so m_sent does not show it, and no answer
        // is awaited; a failed write no longer matters.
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
