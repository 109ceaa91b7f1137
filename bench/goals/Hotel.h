// The hotels of the benchmarks: realistic rows, made by the engine itself.
#pragma once

#include "tests/support/DbServers.h"

#include <string>

namespace goals {

// How a hotel names its extensions. digits: 8000000, 8000001, ... (the
// database's order is the list's); mixedCase: A00000, b00000, ... (the
// database orders capitals first, the list ignores case); chinese: a
// wing's name in Chinese and a number, 梅楼00012房 (the database orders by
// code point, a Chinese desk by pinyin). Room names follow the same shape.
enum class Shape { digits, mixedCase, chinese };

// "digits", "mixed case", "Chinese names".
std::string ShapeName(Shape shape);

// A new database on the engine with nRooms extensions of the shape, every
// column filled (texts, statuses, dates spread over a year), inserted in
// shuffled order; the four grades with Chinese names; and nQueue phoneCtrl
// rows in the order a queue grows, every column filled.
tolvane::test::TestDatabase MakeHotel(tolvane::test::Engine engine, int nRooms, int nQueue,
                                      Shape shape = Shape::digits);

} // namespace goals
