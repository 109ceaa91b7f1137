// The fields of a record over a phone table (phoneCtrl, phoneRoom, and the
// controller's phoneLink, phoneAlert and phoneCharge), in column order, each
// with its column from PhoneTables.h. Every record class over these tables
// binds through the lists here, so that which columns a row has, their order
// and their kinds are written once.
//
// A record class names its fields m_ followed by the column name (m_maincode,
// m_WakeupTime) and hands each list a binder from its DoFieldExchange:
//
//     pFX->SetFieldType(CFieldExchange::outputColumn);
//     schema::phoneRoom::RowFields::ForEach(*this, [pFX](const char* pszBound, auto& field, int nLength) {
//         RFX_Field(pFX, pszBound, field, nLength);
//     });
//
// The binder gets the column as a record binds it ("[maincode]"), the field,
// and the text length in characters (0 for other kinds). A field whose type
// cannot hold its column's values (a text column in a BYTE, a byte column in
// a long) does not compile.
//
// Header only, with nothing but the language's own headers.
#pragma once

#include <schema/PhoneTables.h>

#include <cstddef>
#include <type_traits>

namespace tolvane::schema {

namespace detail {

constexpr std::size_t NameLength(const char* pszName)
{
    std::size_t n = 0;
    while (pszName[n])
        ++n;
    return n;
}

template <std::size_t N> struct BracketedName {
    char sz[N + 3];
};

template <std::size_t N> constexpr BracketedName<N> Bracket(const char* pszName)
{
    BracketedName<N> name{};
    name.sz[0] = '[';
    for (std::size_t i = 0; i < N; ++i)
        name.sz[i + 1] = pszName[i];
    name.sz[N + 1] = ']';
    name.sz[N + 2] = '\0';
    return name;
}

template <const Column& kColumn>
inline constexpr BracketedName<NameLength(kColumn.pszName)>
    kBracketed = Bracket<NameLength(kColumn.pszName)>(kColumn.pszName);

}  // namespace detail

// The column as a record binds it: its name in brackets ("[maincode]"), which
// the database layer writes as the connected engine needs.
template <const Column& kColumn> inline constexpr const char* BoundName = detail::kBracketed<kColumn>.sz;

namespace detail {

// One field with its column, once its type is known to hold the column's
// values: a byte column binds an unsigned char (BYTE), a whole-number column
// a long, a text or timestamp column a class (CString, CTime).
template <const Column& kColumn, class Field> struct ColumnField {
    Field& field;
};

template <const Column& kColumn, class Field> constexpr ColumnField<kColumn, Field> Bound(Field& field)
{
    using Value = std::remove_const_t<Field>;
    if constexpr (kColumn.type == ColumnType::byteValue)
        static_assert(std::is_same_v<Value, unsigned char>, "a byte column binds a BYTE field");
    else if constexpr (kColumn.type == ColumnType::integer || kColumn.type == ColumnType::serial)
        static_assert(std::is_same_v<Value, long>, "a whole-number column binds a long field");
    else
        static_assert(std::is_class_v<Value>, "a text or timestamp column binds a text or time field");
    return {field};
}

// What a list of every column of a table tells: the table and how many.
template <const Table& kOf> struct EveryColumn {
    static constexpr const Table& kTable = kOf;
    static constexpr std::size_t kCount = kOf.nColumns;
};

// Hands the fields to the binder in the order given.
template <class Bind, const Column&... kColumns, class... Fields>
void BindAll(Bind& bind, ColumnField<kColumns, Fields>... fields)
{
    (bind(BoundName<kColumns>, fields.field, kColumns.nLength), ...);
}

}  // namespace detail

namespace phoneCtrl {

// The nine columns of a command row as a desk writes it, in table order: all
// but serialNo, which the database assigns.
struct CommandFields {
    static constexpr const Table& kTable = phoneCtrl::kTable;
    static constexpr std::size_t kCount = kTable.nColumns - 1;

    template <class Record, class Bind> static void ForEach(Record& r, Bind&& bind)
    {
        using detail::Bound;
        detail::BindAll(bind, Bound<kMaincode>(r.m_maincode), Bound<kCommand>(r.m_command),
                        Bound<kProcess>(r.m_process), Bound<kNewStatus>(r.m_newStatus),
                        Bound<kToMaincode>(r.m_toMaincode), Bound<kComment>(r.m_comment),
                        Bound<kOperator>(r.m_operator), Bound<kReserve1>(r.m_reserve1), Bound<kReserve2>(r.m_reserve2));
    }
};

// Every column, in table order: serialNo, then the command row.
struct RowFields : detail::EveryColumn<kTable> {
    template <class Record, class Bind> static void ForEach(Record& r, Bind&& bind)
    {
        detail::BindAll(bind, detail::Bound<kSerialNo>(r.m_serialNo));
        CommandFields::ForEach(r, bind);
    }
};

}  // namespace phoneCtrl

namespace phoneRoom {

// Every column, in table order.
struct RowFields : detail::EveryColumn<kTable> {
    template <class Record, class Bind> static void ForEach(Record& r, Bind&& bind)
    {
        using detail::Bound;
        detail::BindAll(bind, Bound<kMaincode>(r.m_Maincode), Bound<kRoom>(r.m_Room),
                        Bound<kCheckStatus>(r.m_CheckStatus), Bound<kGradeStatus>(r.m_GradeStatus),
                        Bound<kKeyStatus>(r.m_KeyStatus), Bound<kKeyword>(r.m_Keyword),
                        Bound<kDNDStatus>(r.m_DNDStatus), Bound<kMWStatus>(r.m_MWStatus),
                        Bound<kWakeupStatus>(r.m_WakeupStatus), Bound<kWakeupTime>(r.m_WakeupTime),
                        Bound<kRoomStatus>(r.m_RoomStatus), Bound<kInRoom>(r.m_InRoom), Bound<kDateTime>(r.m_DateTime));
    }
};

}  // namespace phoneRoom

namespace phoneLink {

// Every column, in table order.
struct RowFields : detail::EveryColumn<kTable> {
    template <class Record, class Bind> static void ForEach(Record& r, Bind&& bind)
    {
        using detail::Bound;
        detail::BindAll(bind, Bound<kLinkName>(r.m_linkName), Bound<kState>(r.m_state), Bound<kSince>(r.m_since),
                        Bound<kPeer>(r.m_peer), Bound<kLastIn>(r.m_lastIn), Bound<kLastInAt>(r.m_lastInAt),
                        Bound<kLastOut>(r.m_lastOut), Bound<kLastOutAt>(r.m_lastOutAt),
                        Bound<kLastError>(r.m_lastError), Bound<kHeartbeat>(r.m_heartbeat));
    }
};

}  // namespace phoneLink

namespace phoneAlert {

// Every column, in table order.
struct RowFields : detail::EveryColumn<kTable> {
    template <class Record, class Bind> static void ForEach(Record& r, Bind&& bind)
    {
        using detail::Bound;
        detail::BindAll(bind, Bound<kAlertNo>(r.m_alertNo), Bound<kAlertKey>(r.m_alertKey), Bound<kKind>(r.m_kind),
                        Bound<kMaincode>(r.m_maincode), Bound<kSerialNo>(r.m_serialNo), Bound<kText>(r.m_text),
                        Bound<kRaisedAt>(r.m_raisedAt), Bound<kAckOperator>(r.m_ackOperator), Bound<kAckAt>(r.m_ackAt));
    }
};

}  // namespace phoneAlert

namespace phoneCharge {

// Every column, in table order.
struct RowFields : detail::EveryColumn<kTable> {
    template <class Record, class Bind> static void ForEach(Record& r, Bind&& bind)
    {
        using detail::Bound;
        detail::BindAll(bind, Bound<kChargeNo>(r.m_chargeNo), Bound<kPostingNo>(r.m_postingNo),
                        Bound<kMaincode>(r.m_maincode), Bound<kAmount>(r.m_amount), Bound<kPostedAt>(r.m_postedAt),
                        Bound<kRaw>(r.m_raw), Bound<kReceivedAt>(r.m_receivedAt));
    }
};

}  // namespace phoneCharge

}  // namespace tolvane::schema
