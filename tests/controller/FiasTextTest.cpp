// Texts on the link: the exchange's character set both ways, a text it
// cannot hold refused with the character named, bytes from the link made
// readable for the log; and the address ranges a link is taken from.
#include "fias/FiasLink.h"
#include "fias/FiasText.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include <string>
#include <vector>

using namespace fias;

namespace {

// A connection over a socket pair, its far end as a raw peer.
struct Pair {
    Pair()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        conn = std::make_unique<Connection>(fds[0], "pair");
        peer = fds[1];
    }
    ~Pair() { ::close(peer); }
    std::string ReadPeer()
    {
        char buffer[256];
        ssize_t n = ::read(peer, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    std::unique_ptr<Connection> conn;
    int peer = -1;
};

TEST(FiasLinkText, RecordsGoAndComeInTheLinksCharacterSet)
{
    struct Case {
        const char* encoding;
        std::string value;    // UTF-8
        std::string wire;     // the value's bytes on the link; empty: refused
        std::string refused;  // part of the reason
    };
    for (const Case& c : std::vector<Case>{
             {"UTF-8", "café 请送早餐", "café 请送早餐", ""},
             {"CP850", "café", "caf\x82", ""},
             {"GB18030", "请送早餐", "\xc7\xeb\xcb\xcd\xd4\xe7\xb2\xcd", ""},
             {"CP850", "请", "", "'请' (U+8BF7) cannot be written in CP850"},
             // A GB18030 character whose second byte is the separator.
             {"GB18030", "亅", "", "the link uses to frame records"},
             {"UTF-8", "a\xff", "", "not UTF-8"},
         }) {
        Pair pair;
        pair.conn->SetCodec(std::make_shared<TextCodec>(c.encoding));
        Record record("XL");
        record.Add("RN", "8101").Add("MT", c.value);
        if (!c.wire.empty()) {
            pair.conn->Send(record);
            EXPECT_EQ(pair.ReadPeer(), "\x02XL|RN8101|MT" + c.wire + "|\x03") << c.encoding;
            EXPECT_EQ(pair.conn->Written(), std::string("\x02XL|RN8101|MT|\x03").size() + c.wire.size());
            // And back: the peer's bytes read as UTF-8.
            const std::string frame = "\x02XL|RN8101|MT" + c.wire + "|\x03";
            ASSERT_EQ(::write(pair.peer, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
            std::optional<Received> got = pair.conn->Receive(std::chrono::milliseconds(1000));
            ASSERT_TRUE(got && got->record) << c.encoding;
            EXPECT_EQ(got->record->Get("MT"), c.value) << c.encoding;
            continue;
        }
        try {
            pair.conn->Send(record);
            ADD_FAILURE() << c.encoding << ": sent";
        } catch (const EncodingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
        EXPECT_EQ(pair.conn->Written(), 0u) << "a refused record wrote something";
    }
    // Without a codec the bytes go as they are: a caller that converts.
    {
        Pair raw;
        Record bytes("XL");
        bytes.Add("MT", "caf\x82");
        raw.conn->Send(bytes);
        EXPECT_EQ(raw.ReadPeer(), "\x02XL|MTcaf\x82|\x03");
    }
    // Bytes that are no text of the link's character set come back as an
    // unreadable record, escaped, and the link goes on.
    Pair pair;
    pair.conn->SetCodec(std::make_shared<TextCodec>("UTF-8"));
    const std::string frames = "\x02XL|MTa\xff|\x03\x02LA|\x03";
    ASSERT_EQ(::write(pair.peer, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    std::optional<Received> bad = pair.conn->Receive(std::chrono::milliseconds(1000));
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->record);
    EXPECT_EQ(bad->body, "XL|MTa\\xff|");
    std::optional<Received> next = pair.conn->Receive(std::chrono::milliseconds(1000));
    ASSERT_TRUE(next && next->record);
    EXPECT_EQ(next->record->Type(), "LA");
}

TEST(FiasText, EscapedForTheLog)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"RE|RN8101|DNY|", "RE|RN8101|DNY|"},
        {"XL|MT请送早餐|", "XL|MT请送早餐|"},
        {std::string("a\x00"
                     "b",
                     3),
         "a\\x00b"},
        {"line\nbreak\r\x1b[2J", "line\\x0abreak\\x0d\\x1b[2J"},
        {"back\\slash", "back\\\\slash"},
        {"caf\x82 \xc3", "caf\\x82 \\xc3"},   // CP850 bytes, a cut sequence
        {"\xc2\x85", "\\xc2\\x85"},           // a C1 control
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
    };
    for (const auto& [raw, shown] : cases)
        EXPECT_EQ(Escaped(raw), shown);
}

TEST(FiasText, AddressRanges)
{
    auto address = [](const char* text) {
        in_addr a{};
        inet_pton(AF_INET, text, &a);
        return ntohl(a.s_addr);
    };
    struct Case {
        const char* range;
        const char* address;
        bool bIn;
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1", "127.0.0.1", true},
                                           {"127.0.0.1", "127.0.0.2", false},
                                           {"10.1.0.0/16", "10.1.255.7", true},
                                           {"10.1.0.0/16", "10.2.0.1", false},
                                           {"10.1.2.3/16", "10.1.9.9", true},
                                           {"0.0.0.0/0", "192.0.2.1", true},
                                           {"192.0.2.10/32", "192.0.2.11", false}})
        EXPECT_EQ(ParseAddressRange(c.range).Contains(address(c.address)), c.bIn) << c.range << " " << c.address;
    for (const char* bad : {"", "10.0.0", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/x", "::1", "host.example"})
        EXPECT_THROW(ParseAddressRange(bad), std::invalid_argument) << bad;
    EXPECT_TRUE(IsLoopback("127.0.0.1"));
    EXPECT_TRUE(IsLoopback("127.5.0.1"));
    EXPECT_TRUE(IsLoopback("localhost"));
    EXPECT_FALSE(IsLoopback("0.0.0.0"));
    EXPECT_FALSE(IsLoopback("192.0.2.1"));
}

}  // namespace
