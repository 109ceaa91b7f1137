// Internal to libafx: a database connection's state, shared by CDatabase.cpp
// and the record sets (CRecordset.cpp) that run their statements on it.
#pragma once

#include <afx/db/CDatabase.h>
#include <afx/db/private/OdbcCall.h>
#include <afx/db/private/SqlDialect.h>

#include <memory>

struct CDatabase::Impl {
    std::shared_ptr<afxdb::EnvHandle> env;
    afxdb::DbcHandle dbc;
    bool bOpen = false;
    CString strConnect;  // completed connection text, password masked
    afxdb::ConnectionInfo info;
};
