// CRecordset: the rows of one query, with the current row in the derived
// class's bound fields.
//
// A derived class names its table (GetDefaultSQL), its data source
// (GetDefaultConnect) and its columns (DoFieldExchange). Open with no SQL
// text runs
//     SELECT <bound columns> FROM <table> [WHERE m_strFilter] [ORDER BY m_strSort]
// translated for the connected engine; each '?' in m_strFilter is bound, in
// order, to one text of m_strFilterValues as a parameter.
//
// Every open type keeps its rows in the set's own storage, fetched in
// blocks of GetRowsetSize() rows, and the driver is asked to keep no copy
// of its own where it can. Open and Requery run the query once and read
// its whole result. A set opened appendOnly, one that is there to add
// rows, reads none of its table, whatever its size: Open prepares its
// query, which checks the query and its columns, and the rows are read the
// first time the set is asked about them (IsEOF, IsBOF, MoveNext,
// MoveFirst, GetRecordCount). Changes made by others are seen on the next
// Requery, or, for such a set, when its rows are read.
//
// Failures throw CDBException.
#pragma once

#include <afx/core/CObject.h>
#include <afx/core/CString.h>
#include <afx/db/CFieldExchange.h>

#include <memory>

class CDatabase;

#define AFX_DB_USE_DEFAULT_TYPE (0xFFFFFFFF)

class CRecordset : public CObject {
    DECLARE_DYNAMIC(CRecordset)
public:
    enum OpenType { dynaset, snapshot, forwardOnly, dynamic };
    enum OpenOptions { none = 0, readOnly = 0x0004, appendOnly = 0x0008 };

    // pDatabase may be null: Open then connects with GetDefaultConnect(). A
    // set that is never opened serves as a plain holder of field values.
    explicit CRecordset(CDatabase* pDatabase = nullptr);
    // Closes the set if it is open.
    ~CRecordset() override;
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    // Runs the query and stands on the first row. lpszSQL may be null (the
    // default table), a table name, or a whole SELECT statement. If
    // m_pDatabase is null the set opens a connection of its own from
    // GetDefaultConnect(); if it is not open, it is opened with that text.
    // The query runs once and its rows are read whole, except for a set
    // opened appendOnly (one that is there to add rows), whose query is
    // prepared and checked but not run: its fields keep their values until
    // its rows are asked for, and it then stands on its first row (once a
    // row being added is inserted or cancelled). A query that locks what it
    // reads (FOR UPDATE) is run at Open all the same.
    virtual BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, LPCTSTR lpszSQL = nullptr,
                      DWORD dwOptions = none);
    // Drops the rows; does nothing when not open.
    virtual void Close();
    BOOL IsOpen() const;
    // True when there is no current row: the result is empty or the set has
    // moved past its last row.
    BOOL IsEOF() const;
    // True when the result is empty or the set has moved before its first row.
    BOOL IsBOF() const;

    // The next row; the bound fields hold its values. Throws past the end.
    virtual void MoveNext();
    // Back to the first row.
    virtual void MoveFirst();
    // Runs the query again with the current filter and sort and stands on
    // the first row. When it fails the set stays open with no current row.
    virtual BOOL Requery();

    // Starts a new row: text fields empty, byte and number fields 0, date
    // fields without a value. The caller then assigns the fields.
    virtual void AddNew();
    // Inserts the new row: every bound field as a parameter, text exactly as
    // the field holds it (empty text as empty text), a date without a value
    // as NULL. A text longer than its column's limit is refused before
    // anything is sent. On success the fields get back the values they held
    // before AddNew; on failure they keep the new row's values.
    virtual BOOL Update();
    // Leaves the new row without inserting it; the fields get back their values.
    virtual void CancelUpdate();

    // Rows of the last Open or Requery's result (read to its end first).
    long GetRecordCount() const;
    // The statement last run, as sent to the driver.
    const CString& GetSQL() const;
    // How many rows each fetch asks the driver for.
    virtual void SetRowsetSize(DWORD dwNewRowsetSize);
    DWORD GetRowsetSize() const;
    BOOL CanAppend() const;

    // The text field lpszField (named as DoFieldExchange binds it, e.g.
    // "[Maincode]") is read byte for byte on every driver, a zero byte and
    // what follows it included, for a key the program looks rows up by:
    // "80\0 1" must never read as "80". SQLite's driver ends a fetched text
    // at its first zero byte; there the column is read as a blob, which
    // costs a little per row, so only the fields named here go that way.
    // Takes effect at the next Open.
    void SetExactText(LPCTSTR lpszField);

    // When set, a stored value the layer refuses (a text longer than its
    // field's limit, a byte outside 0 to 255) no longer fails the move onto
    // its row: that field loads empty and GetRefusedFields names it, so the
    // caller can list the row without it and say which field it lacks. Off
    // by default; a refused value then fails Open, Requery or the move.
    void SetLoadRefusedAsEmpty(BOOL bEmpty);
    // The names of the current row's fields that were refused and left empty.
    CStringArray GetRefusedFields() const;

    // The data source Open connects to when the set has no open connection.
    virtual CString GetDefaultConnect();
    // The table (or query) Open reads when it is given no SQL text.
    virtual CString GetDefaultSQL();
    // Names the bound columns and exchanges their values; see CFieldExchange.
    virtual void DoFieldExchange(CFieldExchange* pFX);

    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

    CString m_strFilter;             // WHERE text; '?' marks a value from m_strFilterValues
    CString m_strSort;               // ORDER BY text
    CStringArray m_strFilterValues;  // one text per '?' of m_strFilter, bound in order

    UINT m_nFields = 0;              // number of bound columns, set by the derived class
    UINT m_nParams = 0;              // number of parameter fields (none are supported)
    UINT m_nDefaultType = snapshot;  // the open type used for AFX_DB_USE_DEFAULT_TYPE
    CDatabase* m_pDatabase;          // the connection; may be owned by the set

private:
    friend class CFieldExchange;
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
