// The link's text encodings: what each takes and gives, and the reasons a
// text is refused.
#include "fias/FiasEncoding.h"

#include <gtest/gtest.h>

namespace {

// Each pair is checked in both directions, so a conversion that loses something on the way back
// fails too.
TEST(TextCodec, WritesAndReadsEachEncoding)
{
    struct Case {
        const char* encoding;
        std::string utf8;
        std::string wire;
    };
    // The lengths differ between the two sides: "café" is five bytes in UTF-8 and four in CP850.
    // Empty text must pass without an error.
    const std::vector<Case> cases = {
        {"CP850", "café", "caf\x82"},
        {"CP850", "Müller ½", "M\x81ller \xab"},
        {"ISO-8859-1", "café", "caf\xe9"},
        {"GB18030", "王小明", "\xcd\xf5\xd0\xa1\xc3\xf7"},
        {"UTF-8", "王小明 café", "王小明 café"},
        {"CP850", "", ""},
        {"CP850", std::string(255, 'a'), std::string(255, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
        fias::TextCodec codec(c.encoding);
        EXPECT_EQ(codec.ToWire(c.utf8), c.wire);
        EXPECT_EQ(codec.FromWire(c.wire), c.utf8);
    }
    // The name is accepted in another spelling than "UTF-8" and still recognised.
    EXPECT_TRUE(fias::TextCodec("utf8").IsUtf8());
    EXPECT_FALSE(fias::TextCodec("CP850").IsUtf8());
}

TEST(TextCodec, RefusesWhatTheEncodingCannotHoldAndNamesIt)
{
    // The last member is only a part of the message, so its other wording may change.
    struct Case {
        const char* encoding;
        std::string text;
        const char* named;  // in the message
    };
    // Two reasons are covered: a character the encoding lacks, and input that is not UTF-8 to
    // begin with, which is refused even when the link itself is UTF-8.
    const std::vector<Case> cases = {
        {"CP850", "Wang 王", "'王' (U+738B) cannot be written in CP850"},
        {"ISO-8859-1", "€5", "(U+20AC)"},
        {"CP850", "caf\xe9", "0xe9, which is not UTF-8"},
        {"UTF-8", "caf\xe9", "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        try {
            fias::TextCodec(c.encoding).ToWire(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const fias::EncodingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    // Bytes that are not text in the link's encoding.
    EXPECT_THROW(fias::TextCodec("UTF-8").FromWire("caf\xe9"), fias::EncodingError);
    // 0xff cannot start a character in GB18030.
    EXPECT_THROW(fias::TextCodec("GB18030").FromWire("\xff\xff"), fias::EncodingError);
    EXPECT_THROW(fias::TextCodec("NO-SUCH-ENCODING"), std::invalid_argument);
    EXPECT_THROW(fias::TextCodec(""), std::invalid_argument);
}

TEST(TextCodec, RecordsKeepTheirTagsAndConvertTheirValues)
{
    // Converting a record returns a new one, so the original is still there to compare with after
    // the way back.
    fias::TextCodec codec("CP850");
    fias::Record record("XL");
    record.Add("RN", "8101").Add("MT", "Bienvenue à Zürich");
    fias::Record wire = codec.ToWire(record);
    // à becomes 0x85 and ü becomes 0x81, while the type and the tags stay as they were.
    EXPECT_EQ(wire.Body(), "XL|RN8101|MTBienvenue \x85 Z\x81rich|");
    EXPECT_EQ(codec.FromWire(wire).Body(), record.Body());
}

}  // namespace
