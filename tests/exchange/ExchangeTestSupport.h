// What the exchange's tests share: an exchange listening on 127.0.0.1 with
// short timers, and the hotel system's side of the link start.
#pragma once

#include "tests/exchange/RawPeer.h"
#include "tools/fias-exchange/Exchange.h"

#include <gtest/gtest.h>

#include <memory>

namespace extest {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

inline fias::ExchangeOptions ShortTimers(fias::Profile profile)
{
    fias::ExchangeOptions options;
    options.profile = profile;
    options.listenAt = {"127.0.0.1", 0};
    options.bResyncOnStart = false;
    options.linkCheck = 60s;  // tests of the link check shorten it
    options.linkTimeout = 5s;
    options.wakeupRetry = 200ms;
    return options;
}

// The next record the exchange sends, within 5 s, is of this type: a fatal
// failure when none comes (callers wrap it in ASSERT_NO_FATAL_FAILURE).
inline void ExpectNextOfType(RawPeer& peer, const std::string& type)
{
    std::optional<std::string> body = peer.Next(5s);
    ASSERT_TRUE(body) << "no " << type << " came";
    EXPECT_EQ(TypeOf(*body), type) << *body;
}

// The records a strict exchange sends in answer to the hotel system's LS:
// LD, one LR per record type, LA. Returns them; fails the test when the
// order is not so.
inline std::vector<std::string> ReadDescription(RawPeer& peer, bool bWithAlive = true)
{
    std::vector<std::string> got;
    std::optional<std::string> body = peer.Next(5s);
    EXPECT_TRUE(body && TypeOf(*body) == "LD") << (body ? *body : "nothing");
    if (!body)
        return got;
    got.push_back(*body);
    for (;;) {
        body = peer.Next(bWithAlive ? 5s : 500ms);
        if (!body)
            break;
        got.push_back(*body);
        if (TypeOf(*body) != "LR")
            break;
    }
    if (bWithAlive) {
        EXPECT_EQ(TypeOf(got.back()), "LA") << got.back();
    }
    return got;
}

// The hotel system starts the link: LS, the exchange's LD, LR and LA, LA.
inline void StartLink(fias::CExchange& exchange, RawPeer& peer, int nUp = 1)
{
    peer.Send("LS|DA261225|TI120000|");
    ReadDescription(peer);
    peer.Send("LA|DA261225|TI120000|");
    ASSERT_TRUE(exchange.WaitFor([&] { return exchange.LinksUp() == nUp; }, 5s));
}

}  // namespace extest
