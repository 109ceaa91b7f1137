// Operators' pass words: argon2id hashes, and a holder that wipes its bytes.
//
// A pass word is held as a hash in the format of libsodium's
// crypto_pwhash_str ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), which
// carries its own salt and cost, so a hash made with other costs still
// verifies. Nothing here logs, shows or keeps a pass word.
#pragma once

#include <afx/core/CString.h>

#include <cstddef>
#include <memory>

// Holds a pass word while it travels from the keyboard or a pipe to the hash.
// Its bytes live in one buffer that is wiped when it grows, when it is
// cleared and when the holder is destroyed; it is moved, never copied, so no
// stray copy stays behind.
class CSecretString {
public:
    CSecretString() = default;
    explicit CSecretString(const char* psz);
    CSecretString(const char* pch, size_t nLength);
    ~CSecretString();

    CSecretString(CSecretString&& other) noexcept;
    CSecretString& operator=(CSecretString&& other) noexcept;
    CSecretString(const CSecretString&) = delete;
    CSecretString& operator=(const CSecretString&) = delete;

    void Append(char ch);
    void Append(const char* pch, size_t nLength);
    // Wipes the bytes and leaves the holder empty.
    void Clear();
    // Drops trailing bytes (for a line end); the dropped bytes are wiped.
    void Truncate(size_t nLength);

    // The bytes, terminated by a zero byte; valid until the holder changes.
    const char* GetString() const { return m_pBuf ? m_pBuf.get() : ""; }
    size_t GetLength() const { return m_nLength; }
    BOOL IsEmpty() const { return m_nLength == 0; }

    // Compares in time that depends only on the lengths, not on the bytes.
    BOOL Equals(const CSecretString& other) const;

private:
    void Reserve(size_t nCapacity);
    void Release() noexcept;

    std::unique_ptr<char[]> m_pBuf;  // m_nCapacity + 1 bytes
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
};

// Hashes a pass word with argon2id at the interactive cost. Each call uses a
// fresh random salt, so two hashes of one pass word differ. Throws
// std::bad_alloc when the hash's working memory cannot be had.
CString AfxHashPassword(const CString& strPassword);
CString AfxHashPassword(const CSecretString& password);

// TRUE when strPassword is the pass word that strHash was made from; FALSE
// for any other pass word and for a hash that cannot be verified: empty (an
// unknown operator), malformed, or costing more than the cap below. Such a
// hash is never computed: the pass word is verified against a stand-in hash
// of the interactive cost instead, so that every refusal costs one
// verification and an unknown name is refused as slowly as a wrong pass word.
BOOL AfxVerifyPassword(const CString& strHash, const CString& strPassword);
BOOL AfxVerifyPassword(const CString& strHash, const CSecretString& password);

// The most a stored hash may cost to be verified: ten times libsodium's
// interactive cost, in memory alone (640 MiB) and in work (memory times
// passes, about a second here). A hash written with a larger cost would hold
// the desk for minutes; it is refused without being computed.
constexpr unsigned long long kMaxPassHashMemoryKiB = 10ull * 65536;
constexpr unsigned long long kMaxPassHashWork = 10ull * 65536 * 2;  // KiB times passes

// Why strHash cannot be verified, in words for the person who keeps the
// operators' table: empty text when it can. Names the cost of a hash above
// the cap, and never shows the hash itself.
CString AfxPasswordHashProblem(const CString& strHash);

// How many argon2 verifications this process has computed: for diagnostics,
// and for showing that every refusal costs one.
unsigned long AfxPasswordVerifications();
