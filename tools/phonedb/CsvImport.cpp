/*
 * Checks a CSV file of rooms or grades and hands its good rows to a callback, while mistakes in
 * the text go to a problem list. The stream is decoded to UTF-8 in blocks, cut into lines so that
 * problems can name theirs, and fed to libcsv, whose callbacks gather each row and check it
 * against the header. Keys are hashed on the way, and a second reading compares the rows whose
 * hashes repeat. Rows are delivered before the rest of the file is checked, so a caller must look
 * at the problem list before keeping them.
 */
#include "CsvImport.h"

#include <schema/PhoneTables.h>

#include <csv.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <sstream>
#include <unordered_map>

namespace {

namespace room = tolvane::schema::phoneRoom;
namespace grade = tolvane::schema::phoneGrade;

// Index 0 must be the key: Header demands it, nKeyField is the field that maps to it, and the
// repeated-key message names it. Columns() and HasColumn speak of columns by their index in this
// list.
const std::vector<CImportColumn> kRoomColumns = {
    {room::kMaincode.pszName, CImportKind::key},           {room::kRoom.pszName, CImportKind::text},
    {room::kCheckStatus.pszName, CImportKind::flag},       {room::kGradeStatus.pszName, CImportKind::grade},
    {room::kKeyStatus.pszName, CImportKind::byteValue},    {room::kKeyword.pszName, CImportKind::text},
    {room::kDNDStatus.pszName, CImportKind::flag},         {room::kMWStatus.pszName, CImportKind::flag},
    {room::kWakeupStatus.pszName, CImportKind::byteValue}, {room::kWakeupTime.pszName, CImportKind::time},
    {room::kRoomStatus.pszName, CImportKind::roomStatus},  {room::kInRoom.pszName, CImportKind::byteValue},
    {room::kDateTime.pszName, CImportKind::time},
};
// Counts the schema's columns, not the list above: a column added to the schema stops the build
// here, as a sign that the list needs it too.
static_assert(sizeof room::kColumns / sizeof room::kColumns[0] == 13, "a rooms file can name every column");

// Index 0 must be the key and index 1 the description: Row and CheckDescriptions look for the
// number 1.
const std::vector<CImportColumn> kGradeColumns = {
    {grade::kPhoneGrade.pszName, CImportKind::key},
    {grade::kDescription.pszName, CImportKind::text},
};

// The room-status codes, in the order of the dialog's list, as a message lists them.
std::string RoomStatusCodeList()
{
    std::string list;
    for (const auto& code : tolvane::schema::kRoomStatusCodes)
        list += (list.empty() ? "" : " ") + std::string(code.pszCode);
    return list;
}

// Compared with a count of characters, not bytes: a euro sign is three bytes of UTF-8 but counts
// as one.
constexpr size_t kMaxTextCharacters = tolvane::schema::kTextLength;
// The bytes read from the file at a time.
constexpr size_t kReadBlock = 64 * 1024;
// The first size of a field's buffer, and by how much it grows at first.
constexpr size_t kFirstFieldBuffer = 4096;

// Grows with each buffer allocation by a parser on this thread and is not reset, so compare the
// counts before and after a reading.
thread_local size_t t_nBufferGrowths = 0;

void* CountingRealloc(void* p, size_t n)
{
    ++t_nBufferGrowths;
    return std::realloc(p, n);
}

bool EqualNoCase(const std::string& a, const char* b)
{
    // Used for header names and encoding names. The casts below matter: std::tolower is undefined
    // for a negative char.
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The number of characters of a UTF-8 text, or npos when it is not UTF-8.
size_t Utf8Characters(const std::string& text)
{
    // Checks and counts in one pass. The lead byte gives the length n and the first bits of the
    // code point, and each byte after it adds six bits: for E2 82 AC, cp goes 2, 130, 8364
    // (U+20AC), and the three bytes count as one character.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n;
        unsigned long cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c < 0xE0) {
            // C0 and C1 could only start overlong forms of ASCII, so they are left to the refusal
            // below.
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF5) {
            n = 4;
            cp = c & 0x07;
        } else {
            return std::string::npos;
        }
        // A character cut off by the end of the text. The test also keeps text[i + k] in range.
        if (i + n > text.size())
            return std::string::npos;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return std::string::npos;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::string::npos;
        i += n;
    }
    return count;
}

// A value as it goes into a message: quoted, and cut short when long.
std::string Shown(const std::string& value)
{
    std::string shown;
    size_t characters = 0;
    // The limit is 40 characters, not bytes: each step takes a byte together with the continuation
    // bytes after it, so the cut does not split a UTF-8 character.
    for (size_t i = 0; i < value.size() && characters < 40; ++characters) {
        size_t n = 1;
        while (i + n < value.size() && (static_cast<unsigned char>(value[i + n]) & 0xC0) == 0x80)
            ++n;
        shown.append(value, i, n);
        i += n;
    }
    std::string out = "\"";
    // Line ends are written as escapes so that one problem stays on one line of the report.
    for (char c : shown) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\0')
            out += "\\0";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    out += "\"";
    // Compares the cut text from before the escapes, which make out longer than its source.
    if (shown.size() < value.size())
        out += "...";
    return out;
}

bool ParseByte(const std::string& value, int& n)
{
    // At most three digits, so std::stoi cannot overflow. Leading zeros pass: "007" gives 7. For
    // 256 to 999 the result is false, though n has been set.
    if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stoi(value);
    return n <= 255;
}

// A blank a spreadsheet may leave at either end of a value: space, tab,
// no-break space (U+00A0) and ideographic space (U+3000).
size_t BlankAtStart(const std::string& v)
{
    // The result is the blank's length in bytes, 0 for none.
    if (v.empty())
        return 0;
    if (v[0] == ' ' || v[0] == '\t')
        return 1;
    if (v.compare(0, 2, "\xC2\xA0") == 0)
        return 2;
    if (v.compare(0, 3, "\xE3\x80\x80") == 0)
        return 3;
    return 0;
}

bool BlankAtEnd(const std::string& v)
{
    if (v.empty())
        return false;
    if (v.back() == ' ' || v.back() == '\t')
        return true;
    // The whole sequence is compared, because its last byte alone (A0 or 80) can end other
    // characters too.
    auto endsWith = [&](const char* s) {
        const size_t n = std::strlen(s);
        return v.size() >= n && v.compare(v.size() - n, n, s) == 0;
    };
    return endsWith("\xC2\xA0") || endsWith("\xE3\x80\x80");
}

// "99081.0" or "9.9081E+04": what a spreadsheet writes for a cell it took
// for a number.
bool LooksLikeSpreadsheetNumber(const std::string& v)
{
    // The form is digits, an optional fraction, an optional exponent and nothing more. The plain
    // extension "99081" has neither dot nor e and is let through at once; "1E5" is caught, while
    // "12." and "1E" do not have the form.
    const size_t dot = v.find('.');
    const size_t e = v.find_first_of("eE");
    if (dot == std::string::npos && e == std::string::npos)
        return false;
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < v.size() && v[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == v.size();
}

std::string GradeList(const CImportGrades& grades)
{
    // A set, so that a grade both stored and read in this run is listed once, and the list comes
    // out in number order.
    std::set<int> all(grades.imported);
    for (const auto& g : grades.stored)
        all.insert(g.first);
    if (all.empty())
        return "phoneGrade holds none; import the grades first, or in the same run";
    std::string list;
    size_t n = 0;
    for (int g : all) {
        // Twenty grades are listed; dots stand for the rest.
        if (++n > 20) {
            list += " ...";
            break;
        }
        list += (list.empty() ? "" : " ") + std::to_string(g);
    }
    return "the grades are " + list;
}

// What is wrong with a value of a column; empty when it is right.
std::string ValueProblem(CImportTable table, const CImportColumn& column, const std::string& value,
                         const CImportGrades* pGrades)
{
    // Comes before the checks by kind: the room-status check takes a C string, which would end at
    // the zero byte and hide what follows it.
    if (value.find('\0') != std::string::npos)
        return "the value " + Shown(value) + " holds a zero byte";
    const size_t characters = Utf8Characters(value);
    if (characters == std::string::npos)
        return "the value is not UTF-8 text";
    int n = 0;
    CImportTime time{};
    switch (column.nKind) {
    case CImportKind::key:
        if (value.empty())
            return "the value is empty; every row needs its " + std::string(column.pszName);
        // A grade key is a number and is settled here. An extension is text: it goes on through
        // the blank and spreadsheet checks and falls into the length check of a text column.
        if (table == CImportTable::grades) {
            if (!ParseByte(value, n))
                return Shown(value) + " is not a whole number from 0 to 255";
            return std::string();
        }
        if (BlankAtStart(value) || BlankAtEnd(value))
            return "extension " + Shown(value) + " has a blank at its " + (BlankAtStart(value) ? "start" : "end") +
                   ", which no exchange sends; remove it";
        if (LooksLikeSpreadsheetNumber(value))
            return "extension " + Shown(value) +
                   " is a number as a spreadsheet writes it, not an extension; format the column as text";
        [[fallthrough]];
    case CImportKind::text:
        if (characters > kMaxTextCharacters)
            return "the text has " + std::to_string(characters) + " characters; at most " +
                   std::to_string(kMaxTextCharacters) + " fit";
        return std::string();
    case CImportKind::grade:
        if (value.empty())
            return "the value is empty; every room needs its grade, a number phoneGrade holds";
        if (!ParseByte(value, n))
            return Shown(value) + " is not a whole number from 0 to 255";
        // Without a list of grades only the range is checked. With one, a grade read in this run
        // counts as much as a stored one, so the grades have to be read before the rooms that use
        // them.
        if (pGrades && !pGrades->stored.count(n) && !pGrades->imported.count(n))
            return "grade " + std::to_string(n) + " is not in phoneGrade (" + GradeList(*pGrades) + ")";
        return std::string();
    // The kinds from here on accept an empty value.
    case CImportKind::byteValue:
        if (!value.empty() && !ParseByte(value, n))
            return Shown(value) + " is not a whole number from 0 to 255";
        return std::string();
    case CImportKind::flag:
        if (!value.empty() && value != "0" && value != "1")
            return Shown(value) + " is not 0 or 1";
        return std::string();
    case CImportKind::roomStatus:
        if (value.empty())
            return std::string();
        if (tolvane::schema::RoomStatusPosition(value.c_str()) >= 0)
            return std::string();
        return Shown(value) + " is not a room-status code (" + RoomStatusCodeList() + ", in capitals)";
    case CImportKind::time:
        if (!value.empty() && !ParseImportTime(value, time))
            return Shown(value) + " is not a date and time of the form YYYY-MM-DD HH:MM:SS";
        return std::string();
    }
    return std::string();
}

// An iconv conversion to UTF-8, closed with its owner.
class CIconv {
public:
    // For a name iconv does not know, iconv_open returns (iconv_t)-1. Nothing is thrown here, so
    // an owner must ask Good() before using Get().
    explicit CIconv(const std::string& from) : m_cd(iconv_open("UTF-8", from.c_str())) {}
    ~CIconv()
    {
        if (Good())
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool Good() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool IsUtf8Name(const std::string& name)
{
    // An empty name means UTF-8. For these names CDecoder converts nothing, and CheckEncoding
    // judges the values instead.
    return name.empty() || EqualNoCase(name, "UTF-8") || EqualNoCase(name, "UTF8");
}

// Whether bytes convert from GB18030 as a whole: the likely encoding of a
// Chinese spreadsheet's CSV file that is not UTF-8.
bool IsGb18030(const std::string& bytes)
{
    CIconv cd("GB18030");
    if (!cd.Good())
        return false;
    // iconv wants a pointer to non-const bytes, hence the copy. A two-byte character becomes three
    // bytes of UTF-8, so twice the size leaves room, and a failure speaks of the bytes rather than
    // of a full buffer.
    std::string in = bytes;
    std::string out(bytes.size() * 2 + 4, '\0');
    char* pIn = in.data();
    size_t nIn = in.size();
    char* pOut = out.data();
    size_t nOut = out.size();
    return iconv(cd.Get(), &pIn, &nIn, &pOut, &nOut) != static_cast<size_t>(-1) && nIn == 0;
}

// Reads a stream block by block as UTF-8, converted from the given
// encoding; counts the lines it has given so a conversion failure can name
// its line.
class CDecoder {
public:
    // The stream is held by reference and must outlive the decoder. For UTF-8 input m_pIconv stays
    // null, and blocks pass through unchanged and unchecked.
    CDecoder(std::istream& in, const std::string& strEncoding) : m_in(in)
    {
        if (!IsUtf8Name(strEncoding)) {
            m_pIconv = std::make_unique<CIconv>(strEncoding);
            if (!m_pIconv->Good())
                throw CImportError("iconv cannot read the encoding " + strEncoding + " (iconv -l lists those it can)");
            m_strEncoding = strEncoding;
        }
    }
    // The next block, false at the end. Throws CDecodeError.
    struct CDecodeError {
        size_t nLine;
        std::string strProblem;
    };
    bool Next(std::string& block)
    {
        block.clear();
        if (m_bEnd)
            return false;
        // Bytes left over from the last block go in front of the new ones, so that a character cut
        // in two is whole again.
        m_raw.resize(m_pending.size() + kReadBlock);
        std::memcpy(m_raw.data(), m_pending.data(), m_pending.size());
        m_in.read(m_raw.data() + m_pending.size(), static_cast<std::streamsize>(kReadBlock));
        const size_t nRead = static_cast<size_t>(m_in.gcount());
        if (m_in.bad())
            throw CImportError(std::string("the file cannot be read: ") + std::strerror(errno));
        m_raw.resize(m_pending.size() + nRead);
        m_pending.clear();
        // Only a read of nothing marks the end, not a short one. A character still incomplete
        // after the last bytes thus gets one more round, with m_bEnd set, and there it is an
        // error.
        if (nRead == 0)
            m_bEnd = true;
        if (!m_pIconv) {
            block.swap(m_raw);
            return !block.empty();
        }
        char* pIn = m_raw.data();
        size_t nIn = m_raw.size();
        // A first guess at the size: Latin-1 text can double in UTF-8, and the loop enlarges the
        // block when even this is too small.
        block.resize(nIn * 2 + 16);
        size_t nDone = 0;
        // iconv moves pIn and nIn past what it has converted, so after E2BIG the loop goes on
        // where it stopped. pOut is worked out anew each time, because resize may move the block.
        while (nIn > 0) {
            char* pOut = block.data() + nDone;
            size_t nOut = block.size() - nDone;
            const size_t rc = iconv(m_pIconv->Get(), &pIn, &nIn, &pOut, &nOut);
            nDone = block.size() - nOut;
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                block.resize(block.size() * 2);
            } else if (errno == EINVAL && !m_bEnd) {
                // A character cut by the block's end: its bytes start the next block.
                m_pending.assign(pIn, nIn);
                break;
            } else {
                block.resize(nDone);
                const size_t nLine = m_nLines + static_cast<size_t>(std::count(block.begin(), block.end(), '\n')) + 1;
                throw CDecodeError{nLine, "the file is not " + m_strEncoding + " text (it has bytes that are not, " +
                                              (errno == EINVAL ? "cut short at its end" : "on this line") +
                                              "); give its encoding with --encoding NAME"};
            }
        }
        block.resize(nDone);
        m_nLines += static_cast<size_t>(std::count(block.begin(), block.end(), '\n'));
        // A block can come out empty with more still to read, when all its bytes are pending. The
        // caller's loop must not end on that.
        return !block.empty() || !m_bEnd;
    }
    bool Converting() const { return m_pIconv != nullptr; }

private:
    std::istream& m_in;
    std::unique_ptr<CIconv> m_pIconv;
    std::string m_strEncoding;
    std::string m_raw, m_pending;
    size_t m_nLines = 0;
    bool m_bEnd = false;
};

// The keys a file has given, as 64-bit hashes, in one block in memory;
// each full block is sorted and written to a temporary file as a run, so
// that memory stays the same whatever the size of the file. Hashes given
// more than once are found by merging the runs; only the rows of those
// hashes are then looked at again, by their keys, in a second reading of
// the file. (With 32 bits, a million distinct keys share a hash about a
// hundred times, and every such file was read twice; with 64 bits that
// happens about once in thirty million such files.)
class CKeyHashes {
public:
    // std::hash promises equal results for equal keys only within one run of the program. That is
    // enough, as both readings happen in it; the values must not be kept for longer.
    static uint64_t Hash(std::string_view key) { return static_cast<uint64_t>(std::hash<std::string_view>()(key)); }
    void Add(std::string_view key)
    {
        // Written only when one more key arrives, so each run holds exactly kBlock hashes.
        // Repeated() works out the runs' offsets from that.
        if (m_block.size() == kBlock)
            WriteRun();
        if (m_block.capacity() < kBlock)
            m_block.reserve(kBlock);
        m_block.push_back(Hash(key));
    }
    // The hashes that were added more than once.
    std::set<uint64_t> Repeated()
    {
        // The block is still in file order, and the merge needs it sorted as the runs are. Call
        // this after the last Add.
        std::sort(m_block.begin(), m_block.end());
        // Each run is read back through a small buffer; the block in
        // memory is the last run.
        struct Run {
            long nOffset = 0;  // in the file, of the next hash not yet buffered
            size_t nLeft = 0;  // hashes of the run not yet buffered
            std::vector<uint64_t> buffer;
            size_t at = 0;
        };
        std::vector<Run> runs(m_runs.size());
        for (size_t i = 0; i < m_runs.size(); ++i) {
            // Run 2, for instance, starts at 2 * 65,536 * 8 = byte 1,048,576.
            runs[i].nOffset = static_cast<long>(i * kBlock * sizeof(uint64_t));
            runs[i].nLeft = m_runs[i];
        }
        // Loads the next 1,024 hashes at most. A run with none left gets an empty buffer, which
        // keeps it out of the merge.
        auto fill = [&](Run& run) {
            const size_t n = std::min(run.nLeft, kReadHashes);
            run.buffer.resize(n);
            run.at = 0;
            if (n == 0)
                return;
            // All runs share one file position, so each load seeks first. C also asks for a seek
            // between writing a file and reading it.
            if (std::fseek(m_pFile.get(), run.nOffset, SEEK_SET) != 0 ||
                std::fread(run.buffer.data(), sizeof(uint64_t), n, m_pFile.get()) != n)
                throw CImportError(std::string("the keys of the file cannot be read back from a temporary file: ") +
                                   std::strerror(errno));
            run.nOffset += static_cast<long>(n * sizeof(uint64_t));
            run.nLeft -= n;
        };
        for (Run& run : runs)
            fill(run);
        size_t nBlockAt = 0;
        std::set<uint64_t> repeated;
        bool bAny = false;
        uint64_t last = 0;
        // A merge of the sorted runs: the smallest head each step.
        for (;;) {
            Run* pBest = nullptr;
            for (Run& run : runs)
                if (run.at < run.buffer.size() && (!pBest || run.buffer[run.at] < pBest->buffer[pBest->at]))
                    pBest = &run;
            uint64_t h = 0;
            // On a tie the block goes before the runs; the order among equal hashes makes no
            // difference to the result.
            if (nBlockAt < m_block.size() && (!pBest || m_block[nBlockAt] <= pBest->buffer[pBest->at])) {
                h = m_block[nBlockAt++];
            } else if (pBest) {
                h = pBest->buffer[pBest->at++];
                if (pBest->at == pBest->buffer.size())
                    fill(*pBest);
            } else {
                break;
            }
            // Hashes come out in ascending order, so equal ones are neighbours: 5, 7, 7, 7 puts 7
            // in the set once. bAny keeps a first hash of 0 from matching the starting value of
            // last.
            if (bAny && h == last)
                repeated.insert(h);
            last = h;
            bAny = true;
        }
        return repeated;
    }

private:
    // The block, sorted, appended to the file of runs.
    void WriteRun()
    {
        // Made only when a block overflows: a file with up to 65,536 keys needs no temporary file.
        if (!m_pFile)
            m_pFile.reset(std::tmpfile());
        std::sort(m_block.begin(), m_block.end());
        if (!m_pFile || std::fseek(m_pFile.get(), 0, SEEK_END) != 0 ||
            std::fwrite(m_block.data(), sizeof(uint64_t), m_block.size(), m_pFile.get()) != m_block.size())
            throw CImportError(std::string("the keys of the file cannot be kept in a temporary file: ") +
                               std::strerror(errno));
        m_runs.push_back(m_block.size());
        m_block.clear();
    }

    // 512 KB of hashes. A million keys make 15 runs and leave 16,960 hashes in memory as the last
    // one.
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr size_t kReadHashes = 1024;
    // A file from std::tmpfile is deleted when it is closed, so this also removes it when an
    // exception ends the reading.
    struct FileCloser {
        void operator()(std::FILE* p) const { std::fclose(p); }
    };
    std::vector<uint64_t> m_block;
    std::vector<size_t> m_runs;  // the hashes in each run written, in file order
    std::unique_ptr<std::FILE, FileCloser> m_pFile;
};

// A problem that ends the reading of a file: the rest of it could only
// give the same problem again and again.
struct CFileStop {
    size_t nLine;
    std::string strProblem;
};

} // namespace

// ---------------------------------------------------------------------------

void CImportProblems::Add(const std::string& strFile, size_t nLine, const std::string& strColumn,
                          const std::string& problem)
{
    // Counted past the limit too, so that Text() can say how many are not shown.
    ++m_nCount;
    if (m_shown.size() >= kMaxImportProblems)
        return;
    // Files are numbered in the order of their first shown problem, and Text() sorts by that
    // number.
    size_t nFile = 0;
    while (nFile < m_files.size() && m_files[nFile] != strFile)
        ++nFile;
    if (nFile == m_files.size())
        m_files.push_back(strFile);
    std::string text = strFile + (nLine ? ":" + std::to_string(nLine) : std::string()) + ": ";
    if (!strColumn.empty())
        text += "column " + strColumn + ": ";
    m_shown.push_back({nFile, nLine, text + problem});
}

void CImportProblems::AddGeneral(const std::string& problem)
{
    ++m_nCount;
    if (m_shown.size() < kMaxImportProblems)
        m_shown.push_back({0, 0, problem});
}

std::string CImportProblems::Text() const
{
    // Sorted because problems are not found in line order: a repeated key is noticed only after
    // the whole file has been read. The stable sort keeps several problems of one line in the
    // order of their fields.
    std::vector<Shown> shown = m_shown;
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        return a.nFile != b.nFile ? a.nFile < b.nFile : a.nLine < b.nLine;
    });
    std::string text;
    for (const Shown& s : shown)
        text += s.text + "\n";
    if (m_nCount > m_shown.size())
        text += std::to_string(m_nCount - m_shown.size()) + " more problems not shown\n";
    return text;
}

void CImportProblems::Throw(const std::string& strLast) const
{
    throw CImportError(Text() + strLast);
}

bool ParseImportDelimiter(const std::string& v, char& c)
{
    // A tab may be given as the word, as a backslash and a t, or as the character itself.
    if (v == "tab" || v == "\\t" || v == "\t") {
        c = '\t';
        return true;
    }
    if (v.size() != 1)
        return false;
    const unsigned char u = static_cast<unsigned char>(v[0]);
    // Leaves the punctuation marks of ASCII. Letters, digits and spaces occur inside values, and
    // the quote has its own meaning in CSV, so none of them could separate fields.
    if (u < 0x20 || u >= 0x7F || v[0] == '"' || std::isalnum(u) || v[0] == ' ')
        return false;
    c = v[0];
    return true;
}

bool IsKnownImportEncoding(const std::string& strEncoding)
{
    // Opens a conversion only to learn whether iconv knows the name; the temporary closes it
    // again.
    return IsUtf8Name(strEncoding) || CIconv(strEncoding).Good();
}

size_t CsvBufferGrowths()
{
    return t_nBufferGrowths;
}

int ImportGradeNumber(const std::string& strValue)
{
    // For values ValueProblem has passed: std::stoi throws on text that is no number. "07" and "7"
    // give the same grade.
    return std::stoi(strValue);
}

const char* ImportTableName(CImportTable table)
{
    return table == CImportTable::rooms ? room::kName : grade::kName;
}

const std::vector<CImportColumn>& ImportColumns(CImportTable table)
{
    return table == CImportTable::rooms ? kRoomColumns : kGradeColumns;
}

bool ParseImportTime(const std::string& v, CImportTime& t)
{
    // YYYY-MM-DD HH:MM:SS, digits where the form has them.
    if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != ' ' || v[13] != ':' || v[16] != ':')
        return false;
    // These are the 14 places besides the five separators, so std::stoi below gets nothing but
    // digits.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (v[i] < '0' || v[i] > '9')
            return false;
    auto number = [&](size_t at, size_t n) { return std::stoi(v.substr(at, n)); };
    // t is filled before the ranges are checked, so its content counts only when the result is
    // true.
    t = {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be in range before it serves as an index into kDays.
    if (t.nYear < 1970 || t.nYear > 3000 || t.nMonth < 1 || t.nMonth > 12 || t.nHour > 23 || t.nMinute > 59 ||
        t.nSecond > 59)
        return false;
    // 2024-02-29 and 2000-02-29 pass; 2100-02-29 does not, as 2100 is divisible by 100 but not by
    // 400.
    const bool bLeap = (t.nYear % 4 == 0 && t.nYear % 100 != 0) || t.nYear % 400 == 0;
    const int nDays = kDays[t.nMonth - 1] + (t.nMonth == 2 && bLeap ? 1 : 0);
    return t.nDay >= 1 && t.nDay <= nDays;
}

// ---------------------------------------------------------------------------

struct CImportReader::Impl {
    // The state of one reading. Read does not reset it, so a reader serves for one file and one
    // call.
    CImportTable table;
    std::string strFile;
    CImportOptions options;
    // A reference, as pGrades is a pointer: what they refer to must outlive the reader.
    CImportProblems& problems;
    const CImportGrades* pGrades;
    const std::vector<CImportColumn>& columnDefs;
    std::string strTable;

    csv_parser parser{};
    // The strings are used again for the next row, so a row callback must copy what it wants to
    // keep.
    std::vector<std::string> fields;
    size_t nFields = 0;  // of fields, those of the row being read
    // Points at Read's argument and is valid only while Read runs.
    const OnRow* pOnRow = nullptr;
    std::exception_ptr pending;

    size_t nLine = 0;     // the line being fed
    size_t nRowLine = 1;  // where the row being read started
    bool bInRow = false;
    std::string firstLine;  // the file's first line (its start), for the delimiter hint
    bool bFirstLineDone = false;

    bool bHeader = true;
    bool bHeaderGood = false;
    // For each field of the header, its index in columnDefs, or npos for a column that is left
    // out.
    std::vector<size_t> columns;
    // For each entry of columnDefs, whether the header names it.
    std::vector<bool> has;
    std::vector<std::string> ignored;
    size_t nKeyField = 0;

    // Empty rows not yet known to be at the end: their lines.
    std::vector<size_t> emptyRows;
    // Counts all the empty rows held back, while emptyRows keeps the lines of the first
    // kMaxImportProblems only.
    size_t nEmptyRows = 0;

    CKeyHashes keyHashes;
    bool bCheckRepeats = true;
    // When set, the reader only looks again for keys given twice: it calls
    // onRepeat for each row whose key's hash is in pRepeated.
    const std::set<uint64_t>* pRepeated = nullptr;
    std::function<void(size_t, const std::string&, const std::string&)> onRepeat;
    // A grades file's rows: grade, description, line (there are at most 256
    // distinct grades, so few).
    struct GradeRow {
        int nGrade;
        std::string description;
        size_t nLine;
    };
    std::vector<GradeRow> gradeRows;

    Impl(CImportTable t, const std::string& file, const CImportOptions& o, CImportProblems& p, const CImportGrades* g)
        : table(t)
        , strFile(file)
        , options(o)
        , problems(p)
        , pGrades(g)
        , columnDefs(ImportColumns(t))
        , strTable(ImportTableName(t))
    {
        // CSV_STRICT makes a stray quote an error, which Feed reports; CSV_STRICT_FINI does the
        // same at csv_fini for a quoted field left open.
        if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw CImportError(file + ": the CSV reader could not start");
        // Blanks belong to the field: RFC 4180 trims nothing.
        csv_set_space_func(&parser, [](unsigned char) { return 0; });
        csv_set_delim(&parser, static_cast<unsigned char>(o.cDelimiter));
        csv_set_realloc_func(&parser, CountingRealloc);
        csv_set_blk_size(&parser, kFirstFieldBuffer);
    }
    ~Impl() { csv_free(&parser); }

    void Add(size_t line, const std::string& column, const std::string& problem)
    {
        problems.Add(strFile, line, column, problem);
    }

    static void OnField(void* pData, size_t nBytes, void* pThis)
    {
        auto* self = static_cast<Impl*>(pThis);
        if (self->nFields == self->fields.size())
            self->fields.emplace_back();
        // The bytes lie in libcsv's own buffer, which the next field overwrites, hence the copy.
        std::string& f = self->fields[self->nFields++];
        if (pData)
            f.assign(static_cast<const char*>(pData), nBytes);
        else
            f.clear();
    }
    // libcsv is C: nothing may be thrown through it. What a row throws
    // waits here until csv_parse returns, and the rows after it are not
    // looked at.
    static void OnRowEnd(int, void* pThis)
    {
        auto* self = static_cast<Impl*>(pThis);
        // Drops strings left from a longer row, so that Row sees the true number of fields.
        self->fields.resize(self->nFields);
        self->nFields = 0;
        self->bInRow = false;
        if (self->pending)
            return;
        try {
            self->Row(self->nRowLine, self->fields);
        } catch (...) {
            self->pending = std::current_exception();
        }
    }
    void RethrowPending()
    {
        if (pending) {
            // Cleared before it is thrown, so that a later call does not throw it again.
            std::exception_ptr e = pending;
            pending = nullptr;
            std::rethrow_exception(e);
        }
    }

    // Feeds one piece of a line (or a whole line with its end) to libcsv.
    void Feed(const char* p, size_t n)
    {
        if (!bInRow && std::find_if(p, p + n, [](char c) { return c != '\r' && c != '\n'; }) != p + n) {
            nRowLine = nLine;
            bInRow = true;
        }
        const size_t nParsed = csv_parse(&parser, p, n, OnField, OnRowEnd, this);
        // What a finished row threw comes first, ahead of a syntax error found later in the same
        // piece.
        RethrowPending();
        if (nParsed != n)
            throw CFileStop{nLine, std::string("not valid CSV: ") + csv_strerror(csv_error(&parser)) +
                                       " (a quote inside a field must be doubled, and the field quoted)" +
                                       DelimiterHint()};
        // A field's buffer grows by at least what it holds: a long field
        // costs a few copies, not one per block.
        if (csv_get_buffer_size(&parser) > kFirstFieldBuffer)
            csv_set_blk_size(&parser, csv_get_buffer_size(&parser));
    }

    // When the first line holds semicolons or tabs and no delimiter, the
    // way to read it.
    std::string DelimiterHint() const
    {
        // Once the header has been read, a bad line says little about the delimiter.
        if (!bHeader)
            return std::string();
        if (firstLine.find(options.cDelimiter) != std::string::npos)
            return std::string();
        // The first candidate found is the one suggested: "a;b" read with commas leads to
        // --delimiter ';'.
        for (char c : {';', '\t', ',', '|'}) {
            if (c == options.cDelimiter || firstLine.find(c) == std::string::npos)
                continue;
            const std::string name = c == '\t' ? "tabs" : c == ';' ? "semicolons" : c == ',' ? "commas" : "'|'";
            const std::string option = c == '\t' ? "tab" : std::string("'") + c + "'";
            return "; its first line has " + name + " and no " +
                   (options.cDelimiter == ',' ? std::string("commas")
                                              : "'" + std::string(1, options.cDelimiter) + "'") +
                   ": if they separate its fields, use --delimiter " + option;
        }
        return std::string();
    }

    void Header(size_t line, const std::vector<std::string>& header)
    {
        // Must come before bHeader is cleared, since DelimiterHint() returns nothing after that.
        const std::string hint = DelimiterHint();
        bHeader = false;
        // One field with another separator in it points to the wrong delimiter. Going on would
        // only report the whole line as an unknown column.
        if (!hint.empty() && header.size() == 1)
            throw CFileStop{line, "the header is one column, " + Shown(header[0]) + hint};
        has.assign(columnDefs.size(), false);
        bool bProblem = false;
        for (size_t f = 0; f < header.size(); ++f) {
            size_t c = 0;
            while (c < columnDefs.size() && !EqualNoCase(header[f], columnDefs[c].pszName))
                ++c;
            if (c == columnDefs.size()) {
                if (options.bIgnoreColumns) {
                    ignored.push_back(header[f]);
                    columns.push_back(std::string::npos);
                    continue;
                }
                std::string known;
                for (const CImportColumn& col : columnDefs)
                    known += (known.empty() ? "" : " ") + std::string(col.pszName);
                Add(line, std::to_string(f + 1),
                    Shown(header[f]) + " is not a column of " + strTable + " (its columns: " + known +
                        "; --ignore-columns leaves out the others)");
                bProblem = true;
            } else if (has[c]) {
                Add(line, columnDefs[c].pszName, "the header names it twice");
                bProblem = true;
            } else {
                has[c] = true;
            }
            // One entry is added for each field, good or bad, so that positions here match those
            // in a row. An unknown name leaves an index past the end of columnDefs, so rows may be
            // checked only when bHeaderGood is true.
            columns.push_back(c);
        }
        if (!has[0]) {
            Add(line, std::string(),
                std::string("the header has no column ") + columnDefs[0].pszName + ", which every row needs");
            bProblem = true;
        }
        // The rows are checked only against a header that is right.
        bHeaderGood = !bProblem;
        for (size_t f = 0; f < columns.size(); ++f)
            if (columns[f] == 0)
                nKeyField = f;
    }

    void Row(size_t line, std::vector<std::string>& row)
    {
        if (bHeader) {
            // Checked first, as names in the wrong encoding would be reported as unknown columns.
            CheckEncoding(line, row);
            Header(line, row);
            return;
        }
        if (!bHeaderGood)
            return;
        // A row such as ",," is held back and not judged yet: only a later row with content shows
        // that it was not at the end.
        if (std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); })) {
            // Spreadsheets leave empty rows at the end: skipped there.
            if (emptyRows.size() < kMaxImportProblems)
                emptyRows.push_back(line);
            ++nEmptyRows;
            return;
        }
        FlushEmptyRows();
        // Comes before the field count and the values, so a file in the wrong encoding gives one
        // message and not one for each value.
        CheckEncoding(line, row);
        if (row.size() != columns.size()) {
            Add(line, std::string(),
                std::to_string(row.size()) + (row.size() == 1 ? " field" : " fields") + " where the header names " +
                    std::to_string(columns.size()));
            return;
        }
        bool bGood = true;
        // Goes on after a bad value, so that one run reports them all. Ignored columns are not
        // checked.
        for (size_t f = 0; f < row.size(); ++f) {
            if (columns[f] == std::string::npos)
                continue;
            const CImportColumn& column = columnDefs[columns[f]];
            std::string problem = ValueProblem(table, column, row[f], pGrades);
            if (!problem.empty()) {
                Add(line, column.pszName, problem);
                bGood = false;
            }
        }
        if (!bGood)
            return;
        const std::string& value = row[nKeyField];
        // Grades are compared as numbers, so "07" and "7" are one key; extensions are compared as
        // written, so there they are two.
        const std::string key = table == CImportTable::grades ? std::to_string(ImportGradeNumber(value)) : value;
        // The second reading ends here for a row: the first has already delivered and hashed it.
        if (pRepeated) {
            if (pRepeated->count(CKeyHashes::Hash(key)))
                onRepeat(line, key, value);
            return;
        }
        if (bCheckRepeats)
            keyHashes.Add(key);
        if (table == CImportTable::grades) {
            // Finds the description's field, which may stand anywhere in the header; if there is
            // none, the row gets an empty text.
            size_t d = 0;
            while (d < columns.size() && columns[d] != 1)
                ++d;
            gradeRows.push_back({ImportGradeNumber(value), d < columns.size() ? row[d] : std::string(), line});
        }
        (*pOnRow)(line, row);
    }

    // Empty rows with a row after them are not at the end.
    void FlushEmptyRows()
    {
        for (size_t line : emptyRows)
            Add(line, std::string(), "the row is empty (empty rows are skipped only at the end of the file)");
        // Rows whose lines were not kept. The shown list is full by now, so these only raise the
        // count.
        for (size_t n = emptyRows.size(); n < nEmptyRows; ++n)
            problems.Add(strFile, 0, std::string(), "the row is empty");
        emptyRows.clear();
        nEmptyRows = 0;
    }

    // A value that is not UTF-8 in a file read as UTF-8: the file is in
    // another encoding, which one line names.
    void CheckEncoding(size_t line, const std::vector<std::string>& row)
    {
        // With another encoding given, CDecoder has already made the values UTF-8 or stopped.
        if (!IsUtf8Name(options.strEncoding))
            return;
        for (const std::string& f : row) {
            if (Utf8Characters(f) != std::string::npos)
                continue;
            if (IsGb18030(f))
                throw CFileStop{line, "the file is not UTF-8 text; it looks like GB18030 (as Chinese Excel saves "
                                      "CSV): use --encoding GB18030"};
            throw CFileStop{line, "the file is not UTF-8 text; give its encoding with --encoding NAME (GB18030, "
                                  "GBK, BIG5, LATIN1, ...)"};
        }
    }

    // Grades: no two with one description, counting those phoneGrade keeps.
    void CheckDescriptions()
    {
        if (table != CImportTable::grades || !has[1])
            return;
        std::map<int, std::pair<std::string, size_t>> final;  // grade: description, line (0: stored)
        // Stored grades first, then the file's rows over them: the grades as they would stand
        // after the import. If grade 1 is stored as "Local" and the file makes it "Long" and grade
        // 2 "Local", nothing clashes.
        if (pGrades)
            for (const auto& g : pGrades->stored)
                final[g.first] = {g.second, 0};
        for (const GradeRow& r : gradeRows)
            final[r.nGrade] = {r.description, r.nLine};
        std::map<std::string, std::vector<std::pair<int, size_t>>> byDescription;
        for (const auto& g : final)
            byDescription[g.second.first].push_back({g.first, g.second.second});
        for (auto& d : byDescription) {
            auto& owners = d.second;
            if (owners.size() < 2)
                continue;
            // The first owner keeps it: a stored grade, else the earliest line.
            std::stable_sort(owners.begin(), owners.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
            const auto& first = owners[0];
            for (size_t i = 1; i < owners.size(); ++i)
                Add(owners[i].second, "Description",
                    "description " + Shown(d.first) + " is grade " + std::to_string(first.first) + "'s " +
                        (first.second ? "on line " + std::to_string(first.second) : std::string("in phoneGrade")) +
                        " already; the desk could not tell the grades apart");
        }
    }

    void Read(std::istream& in, const OnRow& onRow)
    {
        pOnRow = &onRow;
        try {
            CDecoder decoder(in, options.strEncoding);
            std::string block;
            bool bAtLineStart = true;
            bool bFirst = true;
            while (decoder.Next(block)) {
                // FF and FE do not occur in UTF-8, so these two bytes settle it. With a conversion
                // the block is UTF-8 by now and the test does not apply.
                if (bFirst && !decoder.Converting() && block.size() >= 2 &&
                    ((block[0] == '\xFF' && block[1] == '\xFE') || (block[0] == '\xFE' && block[1] == '\xFF')))
                    throw CFileStop{1, "the file is UTF-16 text (as Excel saves \"Unicode text\"): use --encoding "
                                       "UTF-16 and, for its tabs, --delimiter tab"};
                // A UTF-8 byte-order mark, as some spreadsheets write it, is no part of the header.
                if (bFirst && block.compare(0, 3, "\xEF\xBB\xBF") == 0)
                    block.erase(0, 3);
                bFirst = false;
                // Feeds one line at a time, with its line end, so that nLine is right when libcsv
                // reports a row. A line cut by the block's end goes in pieces, and bAtLineStart
                // keeps the later ones from being counted as new lines.
                for (size_t start = 0; start < block.size();) {
                    size_t end = block.find('\n', start);
                    const bool bLineEnd = end != std::string::npos;
                    end = bLineEnd ? end + 1 : block.size();
                    if (bAtLineStart)
                        ++nLine;
                    if (!bFirstLineDone) {
                        // The limit keeps a file without line ends from being gathered here whole.
                        firstLine.append(block, start, std::min(end - start, size_t(4096)));
                        bFirstLineDone = bLineEnd || firstLine.size() >= 4096;
                    }
                    Feed(block.data() + start, end - start);
                    bAtLineStart = bLineEnd;
                    start = end;
                }
            }
            // Delivers a last row that has no line end, so a callback may leave an exception here
            // just as in Feed.
            const int nFini = csv_fini(&parser, OnField, OnRowEnd, this);
            RethrowPending();
            if (nFini != 0)
                throw CFileStop{nRowLine, "not valid CSV: a quoted field is not closed by the end of the file"};
        } catch (const CDecoder::CDecodeError& e) {
            // After such a stop the checks on the whole file are left out, as only part of it was
            // read.
            Add(e.nLine, std::string(), e.strProblem);
            return;
        } catch (const CFileStop& e) {
            Add(e.nLine, std::string(), e.strProblem);
            return;
        }
        // Still set when no row arrived at all, which is also the case for a file of blank lines.
        if (bHeader) {
            Add(1, std::string(), "the file is empty; its first line must name the columns of " + strTable);
            return;
        }
        // Empty rows left at the end are no rows.
        emptyRows.clear();
        nEmptyRows = 0;
        // The second reading gathered neither hashes nor grade rows, so it has nothing more to
        // check.
        if (pRepeated)
            return;
        CheckDescriptions();
        if (bCheckRepeats)
            CheckRepeatedKeys(in);
    }

    // Keys given twice: the rows of hashes seen more than once are read
    // again, and their keys compared.
    void CheckRepeatedKeys(std::istream& in)
    {
        const std::set<uint64_t> repeated = keyHashes.Repeated();
        // Where no hash repeats, no key does, and one reading is enough.
        if (repeated.empty())
            return;
        // The first reading ended with failbit set, and seekg fails until it is cleared. The
        // second starts at position 0, so the first must have started there too for the line
        // numbers to agree; a stream that cannot seek, such as a pipe, ends in the error below.
        in.clear();
        in.seekg(0);
        if (!in)
            throw CImportError(strFile + ": the file cannot be read a second time");
        // The second reading meets the same mistakes again; they go into this list, which is
        // dropped.
        CImportProblems none;
        Impl scan(table, strFile, options, none, pGrades);
        scan.pRepeated = &repeated;
        std::unordered_map<std::string, size_t> firstLines;
        scan.onRepeat = [&](size_t line, const std::string& key, const std::string& value) {
            auto [it, bNew] = firstLines.emplace(key, line);
            if (!bNew)
                Add(line, columnDefs[0].pszName,
                    (table == CImportTable::rooms ? "extension " : "grade ") + Shown(value) + " is on line " +
                        std::to_string(it->second) + " already");
        };
        OnRow none_row = [](size_t, const std::vector<std::string>&) {};
        scan.Read(in, none_row);
    }
};

CImportReader::CImportReader(CImportTable table, const std::string& strFile, const CImportOptions& options,
                             CImportProblems& problems, const CImportGrades* pGrades)
    : m_pImpl(std::make_unique<Impl>(table, strFile, options, problems, pGrades))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
CImportReader::~CImportReader() = default;

void CImportReader::Read(std::istream& in, const OnRow& onRow)
{
    m_pImpl->Read(in, onRow);
}

const std::vector<size_t>& CImportReader::Columns() const
{
    // Empty until the header has been read. With ignored columns some entries are npos, which a
    // caller must test for before using one as an index.
    return m_pImpl->columns;
}

size_t CImportReader::KeyField() const
{
    // A position in the rows onRow gets, not an index into ImportColumns. It is meaningful only
    // once the header is good.
    return m_pImpl->nKeyField;
}

bool CImportReader::HasColumn(size_t c) const
{
    // The index is that of ImportColumns. Before the header has been read, has is empty and the
    // answer is false.
    return c < m_pImpl->has.size() && m_pImpl->has[c];
}

const std::vector<std::string>& CImportReader::IgnoredColumns() const
{
    return m_pImpl->ignored;
}

void CImportReader::SkipRepeatedKeys()
{
    // Call this before Read. No hashes are then kept and the stream need not seek, but finding
    // keys given twice is left to the caller.
    m_pImpl->bCheckRepeats = false;
}

bool CImportReader::HeaderGood() const
{
    return m_pImpl->bHeaderGood;
}

CImportData ParseImportCsv(CImportTable table, const std::string& strFile, const std::string& strText,
                           const CImportOptions& options, const CImportGrades* pGrades)
{
    CImportData data;
    data.nTable = table;
    CImportProblems problems;
    CImportReader reader(table, strFile, options, problems, pGrades);
    std::istringstream in(strText);
    reader.Read(in, [&](size_t nLine, const std::vector<std::string>& fields) {
        data.rows.push_back({nLine, fields});
    });
    // All or nothing: the rows were gathered while the checks were still going on, so a single
    // problem discards them all.
    if (problems.Count() > 0)
        problems.Throw("nothing was imported");
    data.columns = reader.Columns();
    data.nKeyField = reader.KeyField();
    return data;
}
