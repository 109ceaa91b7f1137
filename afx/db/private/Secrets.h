// Internal to libafx: keeping connection passwords out of freed memory.
// What keeps them out of texts is the public CConnectSecrets.
#pragma once

#include <string>

namespace afxdb {

// Overwrites a text that held a secret, its whole buffer, before its
// memory is given back, and leaves it empty.
void WipeText(std::string& text) noexcept;

}  // namespace afxdb
