#include <afx/db/private/FieldKinds.h>
#include <afx/db/private/TextBinding.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace afxdb {

namespace {

// A date cell for a stored date that has no time (mktime refuses it, or a
// text that is not a date): it loads as a CTime without a value, as NULL does.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

CString& TextOf(void* p) { return *static_cast<CString*>(p); }
const CString& TextOf(const void* p) { return *static_cast<const CString*>(p); }

// ---------------------------------------------------------------- text

SQLLEN TextFetchBytes(int nMaxLength) { return TextBufferBytes(nMaxLength); }

std::int64_t KeepText(const FieldInfo& field, const char* p, SQLLEN ind, RowStore& store)
{
    // Only the length indicator tells how much is there: a driver need not
    // end a cut text with a NUL.
    if (ind == SQL_NO_TOTAL || ind > TextBufferBytes(field.nMaxLength) - 1)
        return RowStore::Unkept(RowStore::kTooLong);
    if (HasMoreCharactersThan(p, static_cast<size_t>(ind), field.nMaxLength))
        return RowStore::Unkept(RowStore::kTooManyChars);
    return store.AddText(p, static_cast<size_t>(ind));
}

void CheckText(const FieldInfo& field, std::int64_t cell)
{
    if (RowStore::TextLength(cell) < 0)
        ThrowLayerError("22001", CString::FormatV("The text stored in column %s is longer than %d characters",
                                                  field.strName.GetString(), field.nMaxLength));
}

void LoadText(std::int64_t cell, const RowStore& store, void* pField)
{
    // Walking a set loads every text of every row: the field's storage is
    // reused, not made anew for each row.
    TextOf(pField).SetBytes(store.TextBytes(cell), static_cast<size_t>(std::max(RowStore::TextLength(cell), 0)));
}

void EmptyText(void* pField) { TextOf(pField).Empty(); }
void SaveText(const void* pField, SavedValue& v) { v.strText = TextOf(pField); }
void RestoreText(const SavedValue& v, void* pField) { TextOf(pField) = v.strText; }

SQLPOINTER StoreText(const FieldInfo& field, const void* pField, InsertValue& v, SQLLEN& nBufferBytes)
{
    const CString& text = TextOf(pField);
    if (text.GetLength() > field.nMaxLength)
        ThrowLayerError("22001", CString::FormatV("The text for column %s has %d characters; at most %d fit",
                                                  field.strName.GetString(), text.GetLength(), field.nMaxLength));
    v.strText = text;
    v.nIndicator = static_cast<SQLLEN>(v.strText.GetByteLength());
    nBufferBytes = v.nIndicator;
    return const_cast<char*>(v.strText.GetString());
}

// ---------------------------------------------------------------- byte and long

// Both are read wide, so that a stored value outside a byte's range is seen, not wrapped.
SQLLEN BigFetchBytes(int) { return sizeof(SQLBIGINT); }

std::int64_t KeepNumber(const FieldInfo&, const char* p, SQLLEN, RowStore&)
{
    SQLBIGINT v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void CheckByte(const FieldInfo& field, std::int64_t cell)
{
    if (cell < 0 || cell > 255)
        ThrowLayerError("22003", CString::FormatV("The value %lld stored in column %s is outside the byte range 0 to 255",
                                                  static_cast<long long>(cell), field.strName.GetString()));
}

void CheckLong(const FieldInfo& field, std::int64_t cell)
{
    if (cell < std::numeric_limits<long>::min() || cell > std::numeric_limits<long>::max())
        ThrowLayerError("22003", CString::FormatV("The value %lld stored in column %s does not fit a long",
                                                  static_cast<long long>(cell), field.strName.GetString()));
}

void LoadByte(std::int64_t cell, const RowStore&, void* pField) { *static_cast<BYTE*>(pField) = static_cast<BYTE>(cell); }
void EmptyByte(void* pField) { *static_cast<BYTE*>(pField) = 0; }
void SaveByte(const void* pField, SavedValue& v) { v.nNumber = *static_cast<const BYTE*>(pField); }
void RestoreByte(const SavedValue& v, void* pField) { *static_cast<BYTE*>(pField) = static_cast<BYTE>(v.nNumber); }
SQLPOINTER StoreByte(const FieldInfo&, const void* pField, InsertValue& v, SQLLEN& nBufferBytes)
{
    v.nShort = *static_cast<const BYTE*>(pField);
    nBufferBytes = sizeof v.nShort;
    return &v.nShort;
}

void LoadLong(std::int64_t cell, const RowStore&, void* pField) { *static_cast<long*>(pField) = static_cast<long>(cell); }
void EmptyLong(void* pField) { *static_cast<long*>(pField) = 0; }
void SaveLong(const void* pField, SavedValue& v) { v.nNumber = *static_cast<const long*>(pField); }
void RestoreLong(const SavedValue& v, void* pField) { *static_cast<long*>(pField) = static_cast<long>(v.nNumber); }
SQLPOINTER StoreLong(const FieldInfo&, const void* pField, InsertValue& v, SQLLEN& nBufferBytes)
{
    v.nBig = *static_cast<const long*>(pField);
    nBufferBytes = sizeof v.nBig;
    return &v.nBig;
}

// ---------------------------------------------------------------- date

// A stored date is a local calendar time: converted to a CTime's time once,
// when the row is fetched.
std::int64_t CalendarCell(int y, int mo, int d, int h, int mi, int s)
{
    CTime t(y, mo, d, h, mi, s);
    return t.HasValue() ? static_cast<std::int64_t>(t.GetTime()) : kNoTime;
}

SQLLEN TimestampFetchBytes(int) { return sizeof(SQL_TIMESTAMP_STRUCT); }

std::int64_t KeepTimestamp(const FieldInfo&, const char* p, SQLLEN, RowStore&)
{
    SQL_TIMESTAMP_STRUCT ts;
    std::memcpy(&ts, p, sizeof ts);
    return CalendarCell(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second);
}

// Dates fetched as their stored text, for the SQLite driver: it keeps dates
// as text, and its own conversion of a text in another form (such as
// "03/15/2027 07:05") reads past the end of the value. The forms it writes
// and reads correctly are read here the same way: year-month-day, then
// optionally hour:minute[:second[.fraction]] after a space or a 'T'; fields
// may have fewer digits. Any other text is no date and reads as a date
// without a value, as the driver reads it.
SQLLEN DateTextFetchBytes(int) { return 64; }

bool ReadNumber(const char*& p, const char* end, int nMaxDigits, int& out)
{
    int digits = 0;
    out = 0;
    while (p < end && *p >= '0' && *p <= '9' && digits < nMaxDigits) {
        out = out * 10 + (*p++ - '0');
        ++digits;
    }
    return digits > 0;
}

bool Expect(const char*& p, const char* end, char c)
{
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

std::int64_t KeepDateText(const FieldInfo&, const char* p, SQLLEN ind, RowStore&)
{
    if (ind == SQL_NO_TOTAL || ind < 0 || ind >= DateTextFetchBytes(0))
        return kNoTime;
    const char* end = p + ind;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ReadNumber(p, end, 4, y) || !Expect(p, end, '-') || !ReadNumber(p, end, 2, mo) || !Expect(p, end, '-') ||
        !ReadNumber(p, end, 2, d))
        return kNoTime;
    if (p < end) {
        if (*p != ' ' && *p != 'T')
            return kNoTime;
        ++p;
        if (!ReadNumber(p, end, 2, h) || !Expect(p, end, ':') || !ReadNumber(p, end, 2, mi))
            return kNoTime;
        if (Expect(p, end, ':')) {
            if (!ReadNumber(p, end, 2, s))
                return kNoTime;
            if (Expect(p, end, '.')) {
                int fraction = 0;
                if (!ReadNumber(p, end, 9, fraction))
                    return kNoTime;
            }
        }
        if (p != end)
            return kNoTime;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return kNoTime;
    return CalendarCell(y, mo, d, h, mi, s);
}

void CheckNothing(const FieldInfo&, std::int64_t) {}

void LoadDate(std::int64_t cell, const RowStore&, void* pField)
{
    *static_cast<CTime*>(pField) = cell == kNoTime ? CTime() : CTime(static_cast<std::time_t>(cell));
}
void EmptyDate(void* pField) { *static_cast<CTime*>(pField) = CTime(); }
void SaveDate(const void* pField, SavedValue& v) { v.time = *static_cast<const CTime*>(pField); }
void RestoreDate(const SavedValue& v, void* pField) { *static_cast<CTime*>(pField) = v.time; }

SQLPOINTER StoreDate(const FieldInfo& field, const void* pField, InsertValue& v, SQLLEN& nBufferBytes)
{
    const CTime& time = *static_cast<const CTime*>(pField);
    nBufferBytes = sizeof v.timestamp;
    std::tm tm{};
    std::time_t t = time.GetTime();
    if (!time.HasValue()) {
        v.nIndicator = SQL_NULL_DATA;  // a date without a value is written as NULL
    } else if (!localtime_r(&t, &tm)) {
        ThrowLayerError("22008", CString::FormatV("The time for column %s has no calendar form",
                                                  field.strName.GetString()));
    } else {
        v.timestamp.year = static_cast<SQLSMALLINT>(tm.tm_year + 1900);
        v.timestamp.month = static_cast<SQLUSMALLINT>(tm.tm_mon + 1);
        v.timestamp.day = static_cast<SQLUSMALLINT>(tm.tm_mday);
        v.timestamp.hour = static_cast<SQLUSMALLINT>(tm.tm_hour);
        v.timestamp.minute = static_cast<SQLUSMALLINT>(tm.tm_min);
        v.timestamp.second = static_cast<SQLUSMALLINT>(tm.tm_sec);
        v.timestamp.fraction = 0;
    }
    return &v.timestamp;
}

// ---------------------------------------------------------------- the table

const FieldKindEntry kText = {CFieldExchange::kindText, SQL_C_CHAR, TextFetchBytes, SQL_C_CHAR, SQL_VARCHAR, 0,
                              KeepText, CheckText, LoadText, EmptyText, SaveText, RestoreText, StoreText};
// A text read as bytes: the same text, through the driver's binary path.
const FieldKindEntry kTextAsBytes = {CFieldExchange::kindText,
                                     SQL_C_BINARY,
                                     TextFetchBytes,
                                     SQL_C_CHAR,
                                     SQL_VARCHAR,
                                     0,
                                     KeepText,
                                     CheckText,
                                     LoadText,
                                     EmptyText,
                                     SaveText,
                                     RestoreText,
                                     StoreText};
const FieldKindEntry kByte = {CFieldExchange::kindByte, SQL_C_SBIGINT, BigFetchBytes, SQL_C_SSHORT, SQL_SMALLINT, 0,
                              KeepNumber, CheckByte, LoadByte, EmptyByte, SaveByte, RestoreByte, StoreByte};
const FieldKindEntry kLong = {CFieldExchange::kindLong, SQL_C_SBIGINT, BigFetchBytes, SQL_C_SBIGINT, SQL_BIGINT, 0,
                              KeepNumber, CheckLong, LoadLong, EmptyLong, SaveLong, RestoreLong, StoreLong};
const FieldKindEntry kDate = {CFieldExchange::kindDate, SQL_C_TYPE_TIMESTAMP, TimestampFetchBytes,
                              SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19,
                              KeepTimestamp, CheckNothing, LoadDate, EmptyDate, SaveDate, RestoreDate, StoreDate};
const FieldKindEntry kDateText = {CFieldExchange::kindDate, SQL_C_CHAR, DateTextFetchBytes,
                                  SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19,
                                  KeepDateText, CheckNothing, LoadDate, EmptyDate, SaveDate, RestoreDate, StoreDate};

} // namespace

const FieldKindEntry& KindEntry(CFieldExchange::FieldKind nKind, bool bDatesAsText, bool bTextAsBytes)
{
    switch (nKind) {
    case CFieldExchange::kindText: return bTextAsBytes ? kTextAsBytes : kText;
    case CFieldExchange::kindByte: return kByte;
    case CFieldExchange::kindLong: return kLong;
    case CFieldExchange::kindDate: break;
    }
    return bDatesAsText ? kDateText : kDate;
}

bool ReadsTextAsBytes(const FieldInfo& field, bool bTextEndsAtZero)
{
    return bTextEndsAtZero && field.bExactText && field.nKind == CFieldExchange::kindText;
}

CString SelectExpression(const FieldInfo& field, bool bTextEndsAtZero)
{
    // Unnamed, so that a sort or filter naming the column still means the
    // table's column, compared as text.
    if (ReadsTextAsBytes(field, bTextEndsAtZero))
        return "CAST(" + field.strName + " AS BLOB)";
    return field.strName;
}

} // namespace afxdb
