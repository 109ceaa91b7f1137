// The table definitions and the sample hotel, built into phonedb so that it
// runs from anywhere. The texts are generated from db/*.sql at build time.
#pragma once

extern const char g_szSchemaSqlite[];
extern const char g_szSchemaPostgresql[];
extern const char g_szSchemaMariadb[];
extern const char g_szSampleHotel[];
