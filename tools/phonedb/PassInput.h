// Reading a new pass word for an operator without showing it.
#pragma once

#include <afx/core/CString.h>
#include <afx/core/PassHash.h>

#include <stdexcept>

// A pass word was refused: empty, too long, or the two entries differ.
class CPassInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest pass word accepted, in bytes; a longer line is refused rather
// than read without end.
constexpr size_t kMaxPasswordBytes = 1024;

// Reads operator strOperator's new pass word from fdIn. From a terminal it
// is asked twice with echo off (prompts on fdPrompt) and both entries must
// match; otherwise exactly one line is read (its line end, "\n" or "\r\n",
// is not part of the pass word) and nothing after it is consumed. Throws
// CPassInputError for an empty, overlong or mismatched pass word, and
// std::system_error when the input cannot be read.
CSecretString ReadNewPassword(int fdIn, int fdPrompt, const CString& strOperator);
