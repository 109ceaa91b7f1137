// CDatabase: one ODBC connection.
//
// The connection text is a standard ODBC connection string; a leading
// "ODBC;" is dropped. No text this class builds, returns or throws ever
// holds the value of a PWD= attribute.
#pragma once

#include <afx/core/CObject.h>
#include <afx/core/CString.h>

#include <functional>
#include <memory>
#include <vector>

class CRecordset;

class CDatabase : public CObject {
    DECLARE_DYNAMIC(CDatabase)
public:
    enum {
        openExclusive = 0x0001,   // accepted; ODBC has no exclusive open
        openReadOnly = 0x0002,    // the connection refuses changes
        useCursorLib = 0x0004,    // accepted; the record sets keep their own rows
        noOdbcDialog = 0x0008,    // never prompt (always the case on this platform)
        forceOdbcDialog = 0x0010, // refused: there is no driver dialog here
        createMissingFile = 0x0100 // an SQLite database file that is missing is created
    };

    // The SQLite busy timeout, in milliseconds, that a connection gets when
    // neither its connection string nor its data source sets Timeout. The
    // driver waits about twice its Timeout before a statement gives up (the
    // busy handler, then a retry of its own), so a statement waits about 5 s:
    // a thousand times another desk's write (a few milliseconds), so desks
    // sharing the file lose no row, and short enough that a lock held by
    // another program is reported soon. Such a statement raises CDBException
    // with SQLSTATE HYT00 and a text saying the database is locked.
    static constexpr int nDefaultBusyTimeout = 2500;
    // The rows one cursor fetch brings from a PostgreSQL server when the
    // connection string sets no Fetch of its own. Measured with 100,000
    // extensions and a queue of 1,000,000 rows (tolvane_goals): 1000 makes
    // the large list 1.3 times slower to fill than a plain program's, 10,000
    // makes opening the queue read 10,000 rows of it; 2000 keeps both in bounds.
    static constexpr int nPostgresFetchRows = 2000;

    CDatabase();
    // Closes the connection if it is open.
    ~CDatabase() override;
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Connects without prompting; throws CDBException with the driver's text
    // (password removed) when the connection fails. Returns TRUE.
    //
    // A connection never creates an SQLite database file unless dwOptions
    // holds createMissingFile: for a missing file it throws a CDBException
    // with SQLSTATE 08001 and the text
    //     The database file "PATH" does not exist
    // where PATH is the Database the connection names.
    virtual BOOL OpenEx(LPCTSTR lpszConnectString, DWORD dwOptions = 0);
    // Disconnects; does nothing when not open.
    virtual void Close();
    BOOL IsOpen() const;

    // "ODBC;" and the completed connection string, with PWD=*** for the password.
    CString GetConnect() const;
    // The engine's name as the driver gives it ("SQLite", "PostgreSQL", "MariaDB").
    CString GetDBMSName() const;

    // The database engines the project's tables are written for.
    enum Engine { engineSQLite, enginePostgreSQL, engineMariaDB };
    // The one rule that tells the engine from the driver: the DBMS name it
    // reports (SQL_DBMS_NAME), ignoring case and surrounding blanks, begins
    // with "SQLite", "PostgreSQL", or "MariaDB" or "MySQL" (the MariaDB
    // driver names a MySQL server so; the two speak the same SQL). Any other
    // name throws CDBException (SQLSTATE HY000) naming it and the engines
    // known; nothing is guessed.
    static Engine EngineFromDBMSName(LPCTSTR lpszDBMSName);
    // The connected engine by that rule. Needs an open connection.
    Engine GetEngine() const;
    // "SQLite", "PostgreSQL", "MariaDB".
    static LPCTSTR GetEngineName(Engine nEngine);

    // Runs one statement (translated, see TranslateSQL). Any result is discarded.
    void ExecuteSQL(LPCTSTR lpszSQL);
    // Runs one statement with each '?' bound, in order, to one text of params
    // as a parameter; the number of markers must match the number of texts.
    void ExecuteSQL(LPCTSTR lpszSQL, const CStringArray& params);
    // Runs one statement of nColumns '?' markers once for each row of
    // values, which holds the rows' texts one row after another (a multiple
    // of nColumns of them); where pNulls is given, a true in it at a text's
    // index binds NULL instead. The statement is prepared once, and the rows
    // go as arrays of parameters (SQL_ATTR_PARAMSET_SIZE) where the driver
    // takes them, else one execution a row. Throws CDBException with the
    // driver's text when any row is refused.
    void ExecuteSQLRows(LPCTSTR lpszSQL, int nColumns, const CStringArray& values,
                        const std::vector<bool>* pNulls = nullptr);

    // One block of the rows ReadSQLRows reads: every value as the driver's
    // text, valid until the next block arrives.
    class CRowBlock {
    public:
        size_t GetRowCount() const { return m_nRows; }
        size_t GetColumnCount() const { return m_nColumns; }
        bool IsNull(size_t nRow, size_t nColumn) const { return Indicator(nRow, nColumn) < 0; }
        // The value's bytes, not ended by a zero, and their number (0 for NULL).
        const char* GetText(size_t nRow, size_t nColumn, size_t& nBytes) const
        {
            const long n = Indicator(nRow, nColumn);
            nBytes = n < 0 ? 0 : static_cast<size_t>(n);
            return m_pData + (nColumn * m_nRowsetSize + nRow) * m_nWidth;
        }

    private:
        friend class CDatabase;
        long Indicator(size_t nRow, size_t nColumn) const { return m_pIndicators[nColumn * m_nRowsetSize + nRow]; }
        const char* m_pData = nullptr;
        const long* m_pIndicators = nullptr;  // the driver's lengths (SQLLEN)
        size_t m_nRows = 0, m_nColumns = 0, m_nRowsetSize = 0, m_nWidth = 0;
    };
    // Runs one query (translated, see TranslateSQL) and hands its rows to
    // onBlock in order, a block of rows at a time, as they are fetched: the
    // memory it takes is one block's, however many rows there are. Every
    // column is fetched as text of at most nMaxChars characters; a longer
    // value throws CDBException (SQLSTATE 22001) naming its column, as a
    // record set's text field does. On PostgreSQL the query runs without a
    // server cursor (its result is read in one go), so it should limit its
    // own rows. Throws CDBException with the driver's text on any failure,
    // and passes on what onBlock throws.
    void ReadSQLRows(LPCTSTR lpszSQL, int nMaxChars, const std::function<void(const CRowBlock&)>& onBlock);

    // Writes bracketed identifiers ("[x]", "[dbo].[x]") outside string
    // literals the way the connected engine needs them: kept on SQLite,
    // unquoted on PostgreSQL (which folds them to lower case), in backticks
    // on MariaDB; the schema qualifier is dropped where the engine has no
    // schemas. Needs an open connection.
    CString TranslateSQL(LPCTSTR lpszSQL) const;

    // Transactions: BeginTrans turns auto-commit off until CommitTrans or Rollback.
    BOOL BeginTrans();
    BOOL CommitTrans();
    BOOL Rollback();

    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;

private:
    friend class CRecordset;
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
