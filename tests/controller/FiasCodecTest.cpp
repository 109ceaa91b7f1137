// The FIAS record codec: record bodies read into fields, refused with a
// reason, and the framer cutting a byte stream into records whatever the
// pieces it arrives in.
#include "fias/FiasRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fias;

namespace {

struct BodyCase {
    const char* body;
    std::string type;                       // empty: refused
    std::vector<std::pair<std::string, std::string>> fields;
};

class FiasBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FiasBody, ReadsTypeAndFieldsOrRefuses)
{
    const BodyCase& c = GetParam();
    if (c.type.empty()) {
        EXPECT_THROW(ParseBody(c.body), ParseError) << c.body;
        return;
    }
    Record record = ParseBody(c.body);
    EXPECT_EQ(record.Type(), c.type);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const Field& f : record.Fields())
        fields.push_back({f.tag, f.value});
    EXPECT_EQ(fields, c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FiasBody,
    ::testing::Values(
        BodyCase{"LS|DA261223|TI120000|", "LS", {{"DA", "261223"}, {"TI", "120000"}}},
        BodyCase{"LA", "LA", {}},
        BodyCase{"LA|", "LA", {}},
        BodyCase{"RE|RN8101|RS3", "RE", {{"RN", "8101"}, {"RS", "3"}}},          // no closing separator
        BodyCase{"GI|RN8101||G#12|", "GI", {{"RN", "8101"}, {"G#", "12"}}},      // empty piece skipped
        BodyCase{"XL|RN8101|MT请送早餐 ok|", "XL", {{"RN", "8101"}, {"MT", "请送早餐 ok"}}},
        BodyCase{"RE|RN|", "RE", {{"RN", ""}}},                                  // a field may be empty
        BodyCase{"", "", {}}, BodyCase{"L", "", {}}, BodyCase{"la|", "", {}},
        BodyCase{"LAX|", "", {}}, BodyCase{"RE|R|", "", {}}, BodyCase{"RE|rn8101|", "", {}},
        BodyCase{"RE|RN81\x03" "01|", "", {}}));

TEST(FiasRecord, BodyAndFrameRoundTrip)
{
    Record record("WR");
    record.Add("RN", "8101").Add("DA", "270507").Add("TI", "063000");
    EXPECT_EQ(record.Body(), "WR|RN8101|DA270507|TI063000|");
    EXPECT_EQ(record.Frame(), "\x02WR|RN8101|DA270507|TI063000|\x03");
    Record back = ParseBody(record.Body());
    EXPECT_EQ(back.Body(), record.Body());
    EXPECT_EQ(back.Get("TI"), "063000");
    EXPECT_EQ(back.Get("XX", "none"), "none");
}

TEST(FiasRecord, ValuesWithSeparatorsCannotBeCarried)
{
    EXPECT_TRUE(CanCarry("请送早餐 at 7"));
    EXPECT_TRUE(CanCarry(""));
    EXPECT_FALSE(CanCarry("a|b"));
    EXPECT_FALSE(CanCarry(std::string("a\x02")));
    EXPECT_FALSE(CanCarry(std::string("a\x03")));
}

// Feeds the stream in pieces of every size from 1 to its length and
// collects the bodies: the same records come out however it was cut.
std::vector<std::string> Cut(const std::string& stream, size_t nPiece, size_t* pDropped = nullptr)
{
    Framer framer;
    std::vector<std::string> bodies;
    for (size_t i = 0; i < stream.size(); i += nPiece) {
        std::string piece = stream.substr(i, nPiece);
        framer.Feed(piece.data(), piece.size());
        while (std::optional<std::string> body = framer.Next())
            bodies.push_back(*body);
    }
    if (pDropped)
        *pDropped = framer.DroppedBytes();
    return bodies;
}

TEST(FiasFramer, SameRecordsWhateverThePieces)
{
    // Noise before, between and after frames; a frame cut off by a new STX.
    const std::string stream = "\r\nnoise\x02LS|DA261223|\x03\n\x02RE|RN8101|DN1|\x03\x02GO|RN8\x02LA|\x03tail";
    const std::vector<std::string> expected = {"LS|DA261223|", "RE|RN8101|DN1|", "LA|"};
    for (size_t n = 1; n <= stream.size(); ++n) {
        size_t dropped = 0;
        EXPECT_EQ(Cut(stream, n, &dropped), expected) << "pieces of " << n;
        EXPECT_EQ(dropped, std::string("\r\nnoise").size() + 1 + std::string("\x02GO|RN8").size() + 4) << n;
    }
}

TEST(FiasFramer, DropsAnOverlongRecordAndGoesOn)
{
    std::string stream = "\x02XL|MT" + std::string(kMaxRecordBytes + 10, 'x') + "\x03\x02LA|\x03";
    EXPECT_EQ(Cut(stream, 1000), std::vector<std::string>{"LA|"});
    // One just under the limit is kept whole.
    std::string fits = "XL|MT" + std::string(kMaxRecordBytes - 5, 'y');
    EXPECT_EQ(Cut("\x02" + fits + "\x03", 333), std::vector<std::string>{fits});
}

} // namespace
