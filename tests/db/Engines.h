// What the shared record-set tests expect of each engine. One small file per
// engine (SqliteEngine.cpp, PostgresEngine.cpp, MariaDbEngine.cpp) fills in
// its connection's quirks, each with a comment saying what the driver does.
#pragma once

#include "tests/support/DbServers.h"

#include <string>

struct EngineTraits {
    tolvane::test::Engine engine;
    const char* dbmsName;            // CDatabase::GetDBMSName()
    // The statements the three record classes run, as sent to the driver.
    const char* roomSelectSorted;    // CPhRoomSet, m_strSort "maincode"
    const char* roomSelectFiltered;  // CPhRoomSet, m_strFilter "maincode = ?", m_strSort "maincode"
    const char* gradeSelectSorted;   // CPhLevel, m_strSort "phoneGrade"
    const char* ctlSelectSorted;     // CPhCtlSet, m_strSort "serialNo"
    const char* ctlInsert;           // CPhCtlSet, AddNew + Update
    const char* missingTableText;    // part of the driver's message for a table that does not exist
    // kTranslateInput (RecordSetTests.cpp) as CDatabase::TranslateSQL writes it.
    const char* translated;
};

const EngineTraits& SqliteTraits();
const EngineTraits& PostgresTraits();
const EngineTraits& MariaDbTraits();
const EngineTraits& TraitsOf(tolvane::test::Engine engine);
