// CExchange: a simulated telephone exchange on the far end of a FIAS link,
// for tests and the demo. It plays the exchange's side: it connects to the
// hotel system (or waits for it), keeps every extension's state from the
// records it receives, answers wakeup requests, and sends what a room phone
// sends. It runs on a thread of its own; every public call is safe from
// another thread.
//
// Profiles: how the exchange speaks the link.
//
// strict (what a real exchange-side FIAS daemon does; the open-source PBX
// hotel module's fiasd.php and its shipped fias.conf, nethesis/ns8-nethvoice
// freepbx/usr/share/neth-hotel-fias/ and freepbx/entrypoint.sh):
//   - Link start: after connecting it waits linkTimeout (15 s shipped) for
//     the hotel system's LS; on LS it sends its LD, its LR records and LA,
//     and the link is up when the hotel system's LA comes within
//     linkTimeout. When no LS comes it sends LS itself, and takes LS (as
//     above), LA (up) or LD (it answers LA: up). Any other record, or
//     silence, closes the link.
//   - Data state: LA is never answered (it is not a question). LS is a
//     link restart: LD, LR, LA again, then the hotel system's LA. LE closes.
//     DS ... DE is a resync: meanwhile the exchange sends nothing of its own.
//     After linkCheck (300 s shipped) of hearing and sending nothing it sends
//     LS as a link check and closes the link unless LS, LA or LD comes back
//     within linkTimeout; any other record in that wait closes it too (the
//     daemon does so, and that record is lost: Records() marks it).
//   - Bytes outside STX...ETX, or STX inside a record, close the link
//     (the daemon's reader calls them "out of sequence").
//   - Booleans are Y/N: DNY turns DND on, any other value off (DN1 too);
//     an empty value or 0 changes nothing (the handler skips empty
//     arguments, and "0" counts as empty there). It sends Y/N.
//   - Text in CP850 both ways (remote_character_encoding="CP850").
//   - It takes the records and fields of its LR records (GI, GO, GC, RE, WR,
//     WC, PA towards it; WA, PS from it); other types (XL, ...) have no
//     handler and change nothing. Guests are stored by G# (the reservation
//     number) as the daemon's reservations are: GO with G# removes that
//     reservation, GO without it checks the room out and leaves the
//     reservations; GC moves the reservation with its G#.
//   - A wakeup request (WR) is answered at the wakeup's time (DA/TI in the
//     exchange's local clock, seconds kept so that tests can be short) with
//     a script of WA answers, one each wakeupRetry: RY (retrying) and then
//     OK, NR or BY (default RY, OK). WC clears the wakeup and no answer
//     comes. A WR whose time has passed is rung at once.
//   - Postings (PS, with P#) go once; PA answers are recorded. The daemon
//     sends each posting once and does nothing with PA (pa2pbx.php logs
//     "not implemented"), so chargeResend is 0 (off) by default.
// waits-for-la (public vendor clients that start the link themselves): on
//   connecting it sends LS, LD and its LR records, and then waits
//   linkTimeout for the hotel system's LA; it never sends LA first, and an
//   LS it receives in the data state gets LD and LR again (no LA). In every
//   other way it is strict.
// lenient (the simulator's first behaviour, kept for older tests): sends
//   LS, LD, LR and LA at once, answers every LA (after aliveAnswerDelay),
//   reads 0/1 and Y/N, UTF-8, answers WR after answerDelay with
//   answerStatus, applies every record type.
#pragma once

#include "FiasEncoding.h"
#include "FiasLink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fias {

enum class Profile { Strict, WaitsForLa, Lenient };

// "strict", "waits-for-la", "lenient"; ParseProfile throws
// std::invalid_argument naming the known ones.
Profile ParseProfile(const std::string& name);
const char* ProfileName(Profile profile);

struct ExchangeOptions {
    Profile profile = Profile::Lenient;

    // Where the hotel system is: the exchange connects to it and connects
    // again after the link went down. Empty: listen instead.
    std::vector<Endpoint> connectTo;
    Endpoint listenAt{"127.0.0.1", 0};
    std::chrono::milliseconds reconnectDelay{200};

    // strict and waits-for-la: the link check after this long of silence,
    // and how long the exchange waits for an answer during link start and
    // after a link check.
    std::chrono::milliseconds linkCheck{300000};
    std::chrono::milliseconds linkTimeout{15000};
    // The link's text encoding (an iconv name); empty: CP850 for strict and
    // waits-for-la, UTF-8 for lenient.
    std::string encoding;

    // The WA answers to a wakeup request, one after the other, each
    // wakeupRetry after the one before; per extension, or for all.
    std::vector<std::string> wakeupAnswers{"RY", "OK"};
    std::map<std::string, std::vector<std::string>> wakeupAnswersFor;
    std::chrono::milliseconds wakeupRetry{60000};
    // Sends a posting (PS) again, with the same P#, this long after the
    // last time while no PA has answered it (0: never).
    std::chrono::milliseconds chargeResend{0};
    // A pause after each record the exchange sends, during which it reads
    // nothing (the shipped daemon pauses 500 ms: its link start of LD, nine
    // LR and LA takes over 5 s). 0: none.
    std::chrono::milliseconds sendPause{0};
    // SO_RCVBUF of the exchange's sockets in bytes (0: the system's). A
    // small buffer makes a stalled exchange leave bytes unacknowledged in
    // the hotel system's send queue.
    int nReceiveBuffer = 0;

    // The record types the LR records describe; empty: every type the
    // profile knows; a set that names none of them ({"none"}): no LR
    // records at all.
    std::set<std::string> describe;
    // After this many guest and room records over the life of the process,
    // the exchange ends the link once (0: never). With bAbrupt it closes
    // the stream at once, dropping whatever it had not read yet; otherwise
    // it sends LE and reads what is still on its way before closing.
    int nEndAfter = 0;
    bool bAbrupt = false;
    // Records of these types are not applied; a refused WR is answered with
    // WA|ASUR.
    std::set<std::string> refuse;
    // lenient: how long a wakeup answer waits, and what it says.
    std::chrono::milliseconds answerDelay{0};
    std::string answerStatus = "OK";
    // lenient: how long the exchange takes before it answers the hotel
    // system's LA; it reads nothing meanwhile.
    std::chrono::milliseconds aliveAnswerDelay{0};
    // Asks for a resync (DR) on the first link of the process's life.
    bool bResyncOnStart = true;
    // Writes one line per event to this function (may be empty).
    std::function<void(const std::string&)> log;
};

// What the exchange holds for one extension.
struct ExtensionState {
    bool bCheckedIn = false;
    int nClassOfService = -1;  // -1: never set
    int nDnd = 0;
    int nLamp = 0;
    int nRoomStatus = 0;       // 0: never set
    std::string wakeup;        // "YYMMDD HHMMSS", empty when none
    std::vector<std::string> messages;

    bool operator==(const ExtensionState& o) const
    {
        return bCheckedIn == o.bCheckedIn && nClassOfService == o.nClassOfService && nDnd == o.nDnd &&
               nLamp == o.nLamp && nRoomStatus == o.nRoomStatus && wakeup == o.wakeup && messages == o.messages;
    }
};

// One record as it came in or went out: the link (from 1), when, its type,
// its body as text (UTF-8) and as the bytes on the wire.
struct ReceivedRecord {
    int nLink = 0;
    std::string body;
    std::string type;  // empty when the body did not parse
    std::string wire;  // the body's bytes as they were on the link
    std::chrono::system_clock::time_point at{};
    // false: the exchange took the record but did nothing with it (no
    // handler, a refused type, a record that closed the link).
    bool bApplied = true;
};
using SentRecord = ReceivedRecord;

// A reservation as the exchange stores it, keyed by G#.
struct GuestRecord {
    std::string guestNo;              // G#; empty when the check-in carried none
    std::string room;                 // RN
    std::string name;                 // GN
    std::string language;             // GL
    std::string share;                // GS ("N" when none came)
    std::vector<std::string> fields;  // the tags of the last GI or GC, in order
};

// A posting from the room phone (PS). Empty postingNo: the next number.
struct Charge {
    std::string room;
    std::string amount = "100";     // TA, in minor units
    std::string postingType = "C";  // PT: C direct charge, M minibar
    std::string postingNo;          // P#
    std::string dialled;            // DD (none when empty)
    std::string duration;           // DU (HHMMSS; none when empty)
};

// A PA that answered a posting.
struct ChargeAnswer {
    int nLink = 0;
    std::string postingNo;  // P#
    std::string room;       // RN
    std::string status;     // AS
    std::string body;
    std::chrono::system_clock::time_point at{};
};

class CExchange {
public:
    explicit CExchange(ExchangeOptions options);
    // Ends every link (with LE) and stops the thread.
    ~CExchange();
    CExchange(const CExchange&) = delete;
    CExchange& operator=(const CExchange&) = delete;

    // The port it listens on (listening mode).
    int Port() const { return m_nPort; }
    Profile GetProfile() const { return m_options.profile; }
    const std::string& Encoding() const { return m_encoding; }

    std::map<std::string, ExtensionState> State() const;
    // Every record received (also those that did not parse), in order.
    std::vector<ReceivedRecord> Records() const;
    // Every record the exchange sent, in order.
    std::vector<SentRecord> Sent() const;
    // The reservations the exchange holds, in check-in order.
    std::vector<GuestRecord> Guests() const;
    std::vector<ChargeAnswer> ChargeAnswers() const;
    // Links that completed their start, and how many are up now.
    int LinksStarted() const;
    int LinksUp() const;
    int ResyncsDone() const;
    // Link checks (LS in the data state) sent, and links closed because
    // one went unanswered.
    int LinkChecksSent() const;
    int LinkCheckFailures() const;
    // Links the exchange closed, with the reason, oldest first.
    std::vector<std::string> Closures() const;

    // Sends RE|RN ext|RS code| on every link, as the room phone does when a
    // maid dials a room-status code.
    void Dial(const std::string& ext, int nRoomStatus);
    // Sends a record on every link that is up, as the room phone (or the
    // exchange's operator) does: WR and WC (a guest sets or clears a
    // wakeup), RE (DND from the phone: DNY / DNN), PS ... Text in UTF-8.
    // Held back during a resync. Throws EncodingError when a value cannot be
    // written in the link's encoding.
    void SendFromRoomPhone(const Record& record);
    // Posts a charge (PS with P#, TA, DA, TI, RN, PT and DD/DU when given);
    // returns the P# it carries.
    std::string PostCharge(const Charge& charge);
    // Sends the posting with this P# again, as it went the first time.
    void ResendCharge(const std::string& postingNo);
    // Sends DR on every link.
    void RequestResync();
    // Ends every link now: LE, or a plain close when abrupt.
    void EndLinks(bool bAbrupt);

    // Fault hooks.
    // Cuts every link at once with a reset (SO_LINGER 0): the hotel system
    // sees ECONNRESET, and whatever was unread is gone.
    void Cut();
    // Cuts every link after this many more records received on it (link
    // records included), once.
    void CutAfter(int nRecords);
    // Reads nothing for this long (0: read again now). The hotel system's
    // send queue does not drain; with a small nReceiveBuffer its bytes stay
    // unacknowledged.
    void StallReading(std::chrono::milliseconds duration);
    // The WA answers for wakeups of this extension (empty ext: for all).
    void SetWakeupAnswers(const std::string& ext, std::vector<std::string> answers);

    // Waits up to timeout for pred (which may call the other members); true if it held.
    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const;

private:
    struct Link;
    struct Wakeup;
    struct Posting;
    void Run();
    void Tick();
    void StartLink(std::unique_ptr<Connection> conn);
    void Handle(Link& link, const Received& got, size_t nNoise);
    void HandleStrict(Link& link, const Record& record, ReceivedRecord& entry);
    void HandleLenient(Link& link, const Record& record, ReceivedRecord& entry);
    void Apply(const Record& record);
    bool ApplyStrict(Link& link, const Record& record);
    void ScheduleWakeup(const Record& record, bool bRefused);
    void SendDescription(Link& link, bool bWithAlive);
    void Send(Link& link, const Record& record);
    void SendToAll(const Record& record);
    void Log(const std::string& line);
    void EndLink(Link& link, bool bAbrupt);
    void CloseLink(Link& link, const std::string& reason, bool bReset = false);
    bool IsUp(const Link& link) const;       // started, and not gone
    bool IsSending(const Link& link) const;  // in the data state: records may go

    ExchangeOptions m_options;
    std::string m_encoding;
    TextCodec m_codec;
    std::unique_ptr<Listener> m_pListener;
    int m_nPort = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, ExtensionState> m_state;
    std::vector<ReceivedRecord> m_records;
    std::vector<SentRecord> m_sent;
    std::vector<GuestRecord> m_guests;
    std::vector<ChargeAnswer> m_chargeAnswers;
    std::vector<std::string> m_closures;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<std::function<void()>> m_posted;
    std::vector<Wakeup> m_wakeups;
    std::vector<Posting> m_postings;
    std::vector<Record> m_heldBack;  // room-phone records waiting for a resync to end
    int m_nLinksOpened = 0;
    int m_nLinksStarted = 0;
    int m_nDataRecords = 0;
    int m_nResyncs = 0;
    int m_nLinkChecks = 0;
    int m_nLinkCheckFailures = 0;
    int m_nCutAfter = 0;  // records left before the planned cut (0: none)
    int m_nNextPosting = 1;
    bool m_bEnded = false;  // the one planned end has happened
    bool m_bAskedResync = false;
    bool m_bInResync = false;  // between DS and DE
    std::chrono::steady_clock::time_point m_stallUntil{};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

} // namespace fias
