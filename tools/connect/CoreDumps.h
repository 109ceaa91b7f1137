// A process that holds a password (a connection's, an operator's pass word)
// must not leave it in a core file for whoever can read one.
#pragma once

// Turns core dumps off for this process for good: the core size limit goes
// to 0 (hard and soft) and the process is marked not dumpable, which also
// keeps other processes of the same user from reading its memory and its
// environment (TOLVANE_CONNECT) through /proc or a debugger. Call it first
// thing in main. Throws std::system_error when either step fails.
void TurnOffCoreDumps();
