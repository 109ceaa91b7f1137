// Internal to libafx: local calendar time to seconds since 1970, as
// std::mktime gives it with tm_isdst = -1, without reading the time zone
// again on every call.
//
// With TZ unset, glibc's mktime looks at /etc/localtime on each call (two
// file-status calls a conversion); this reads the zone once, and again only
// when TZ changes. Days on or near a change of the zone's offset (daylight
// saving, a new standard time, dates before the zone's first rule) go to
// std::mktime itself, so the result is always the one mktime gives.
#pragma once

#include <ctime>

namespace afxcore {

// Converts a local calendar time (parts may be out of range and are
// normalised, as mktime normalises them). Returns false where mktime fails.
bool LocalCalendarToTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, std::time_t& out);

} // namespace afxcore
