// The class library's database services: ODBC connections and record sets.
#pragma once

#include <afx/afxcore.h>
#include <afx/db/CConnectSecrets.h>
#include <afx/db/CDBException.h>
#include <afx/db/CDatabase.h>
#include <afx/db/CFieldExchange.h>
#include <afx/db/CRecordset.h>
