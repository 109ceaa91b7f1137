// The names the controller writes into phoneLink and phoneAlert and the
// desk board reads back: link states, alert kinds and the heartbeat rule.
#pragma once

namespace outcome {

// phoneLink.state
inline constexpr char kStarting[] = "starting";
inline constexpr char kUp[] = "up";
inline constexpr char kDown[] = "down";

// A controller renews its heartbeat this often; one older than kGoneAfterS
// seconds belongs to a controller that is gone.
inline constexpr int kHeartbeatEveryS = 5;
inline constexpr int kGoneAfterS = 30;

// phoneAlert.kind. The keys: row-failed:<serialNo>, wakeup-overdue:<serialNo>,
// wakeup-not-answered:<serialNo>, wakeup-busy:<serialNo>,
// link-down:<linkName>:<downSince ISO>, link-back:<linkName>:<upSince ISO>.
inline constexpr char kWakeupNotAnswered[] = "wakeup-not-answered";
inline constexpr char kWakeupBusy[] = "wakeup-busy";
inline constexpr char kWakeupOverdue[] = "wakeup-overdue";
inline constexpr char kRowFailed[] = "row-failed";
inline constexpr char kLinkDown[] = "link-down";
inline constexpr char kLinkBack[] = "link-back";

} // namespace outcome
