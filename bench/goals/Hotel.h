// The hotels of the benchmarks: realistic rows, made by the engine itself.
#pragma once

#include "tests/support/DbServers.h"

namespace goals {

// A new database on the engine with nRooms extensions, every column filled
// (texts, statuses, dates spread over a year), inserted in shuffled order;
// the four grades with Chinese names; and nQueue phoneCtrl rows in the
// order a queue grows, every column filled.
tolvane::test::TestDatabase MakeHotel(tolvane::test::Engine engine, int nRooms, int nQueue);

} // namespace goals
