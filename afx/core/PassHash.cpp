#include <afx/core/PassHash.h>

#include <sodium.h>

#include <afx/core/Trace.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <stdexcept>
#include <utility>

namespace {

// sodium_init picks the fastest implementations and seeds the random source;
// it must run before the first hash. C++ runs this initialiser once.
void EnsureSodium()
{
    // The result is kept, so after a failed start each later call throws again. A positive result
    // means libsodium was already initialised, which is fine.
    static const int s_rc = sodium_init();
    if (s_rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

CString HashBytes(const char* pch, size_t nLength)
{
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pch, nLength, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::bad_alloc();  // the only way it fails below 4 GiB of pass word
    return CString(out);
}

// What a verification is made against when the stored hash cannot be used:
// the hash, at the interactive cost, of 32 random bytes that were thrown
// away. Its result is never used, so no pass word is accepted through it.
const char szStandInHash[] =
    "$argon2id$v=19$m=65536,t=2,p=1$lPYaeotLxK8RWDJ2YUhGrQ$Mi1UlaGlGBqMCiPTN6vvs83uQG/8A+h59nIpvx22tL8";

std::atomic<unsigned long> s_nVerifications{0};

// The cost a hash text states: "$argon2id$v=19$m=65536,t=2,p=1$...".
struct HashCost {
    unsigned long long nMemoryKiB = 0;
    unsigned long long nPasses = 0;
    unsigned long long nLanes = 0;
};

// Reads "name=digits" at text[pos]; false when it is not there or overflows.
bool ReadCostField(const std::string& text, size_t& pos, char name, unsigned long long& value)
{
    // On success pos is left on the first character after the digits, where ReadHashCost expects
    // the separator.
    if (pos + 2 > text.size() || text[pos] != name || text[pos + 1] != '=')
        return false;
    pos += 2;
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        if (pos - start >= 12)
            return false;  // more than a thousand billion: no real cost
        value = value * 10 + static_cast<unsigned long long>(text[pos] - '0');
        ++pos;
    }
    return pos > start;
}

std::optional<HashCost> ReadHashCost(const std::string& hash)
{
    size_t pos = 0;
    // pos starts just past the prefix. For "$argon2id$v=19$m=65536" it goes from 10 to 14 after
    // the version, and the "$" there is stepped over to reach "m" at 15.
    if (hash.rfind("$argon2id$", 0) == 0)
        pos = 10;
    else if (hash.rfind("$argon2i$", 0) == 0)
        pos = 9;
    else
        return std::nullopt;
    unsigned long long version = 0;
    HashCost cost;
    // pos is at most the text's size, where compare sees an empty piece and reports a mismatch
    // instead of throwing, so a hash that ends early is refused.
    if (!ReadCostField(hash, pos, 'v', version) || hash.compare(pos, 1, "$") != 0)
        return std::nullopt;
    ++pos;
    if (!ReadCostField(hash, pos, 'm', cost.nMemoryKiB) || hash.compare(pos, 1, ",") != 0)
        return std::nullopt;
    ++pos;
    if (!ReadCostField(hash, pos, 't', cost.nPasses) || hash.compare(pos, 1, ",") != 0)
        return std::nullopt;
    ++pos;
    if (!ReadCostField(hash, pos, 'p', cost.nLanes) || hash.compare(pos, 1, "$") != 0)
        return std::nullopt;
    return cost;
}

BOOL VerifyAgainst(const char* pszHash, const char* pch, size_t nLength)
{
    ++s_nVerifications;
    return crypto_pwhash_str_verify(pszHash, pch, nLength) == 0 ? TRUE : FALSE;
}

BOOL VerifyBytes(const CString& strHash, const char* pch, size_t nLength)
{
    EnsureSodium();
    const CString strProblem = AfxPasswordHashProblem(strHash);
    if (!strProblem.IsEmpty()) {
        // An empty hash is refused without a trace; an unusable stored one is traced by its
        // problem text, which does not contain the hash.
        if (!strHash.IsEmpty())
            TRACE("pass word refused: %s\n", strProblem.GetString());
        VerifyAgainst(szStandInHash, pch, nLength);
        return FALSE;
    }
    return VerifyAgainst(strHash.GetString(), pch, nLength);
}

} // namespace

CSecretString::CSecretString(const char* psz)
{
    if (psz)
        Append(psz, std::strlen(psz));
}

CSecretString::CSecretString(const char* pch, size_t nLength)
{
    Append(pch, nLength);
}

CSecretString::~CSecretString()
{
    Release();
}

// The source's length and capacity are zeroed along with its pointer, so it stays a valid empty
// holder that can be filled again.
CSecretString::CSecretString(CSecretString&& other) noexcept
    : m_pBuf(std::move(other.m_pBuf)),
      m_nLength(std::exchange(other.m_nLength, 0)),
      m_nCapacity(std::exchange(other.m_nCapacity, 0))
{
}

CSecretString& CSecretString::operator=(CSecretString&& other) noexcept
{
    if (this != &other) {
        Release();
        m_pBuf = std::move(other.m_pBuf);
        m_nLength = std::exchange(other.m_nLength, 0);
        m_nCapacity = std::exchange(other.m_nCapacity, 0);
    }
    return *this;
}

void CSecretString::Release() noexcept
{
    // The whole buffer is wiped, not just the current length, and with sodium_memzero, which the
    // compiler may not drop as a useless write before a free.
    if (m_pBuf)
        sodium_memzero(m_pBuf.get(), m_nCapacity + 1);
    m_pBuf.reset();
    m_nLength = 0;
    m_nCapacity = 0;
}

void CSecretString::Reserve(size_t nCapacity)
{
    // The buffer test matters for a capacity of 0: a holder without a buffer still gets one, so
    // Append can write its terminator.
    if (nCapacity <= m_nCapacity && m_pBuf)
        return;
    // Capacities run 63, 127, 255, so with the terminator the allocations are 64, 128, 256 bytes.
    // A request for 100 gets 127.
    size_t nNew = m_nCapacity ? m_nCapacity : 63;
    while (nNew < nCapacity)
        nNew = nNew * 2 + 1;
    // The old bytes are copied, then wiped before the old buffer is freed.
    auto pNew = std::make_unique<char[]>(nNew + 1);
    if (m_nLength)
        std::memcpy(pNew.get(), m_pBuf.get(), m_nLength);
    pNew[m_nLength] = '\0';
    // Release zeroes the length, so it is saved first. The new buffer is allocated before this
    // point, so a failed allocation leaves the holder unchanged.
    size_t nLength = m_nLength;
    Release();
    m_pBuf = std::move(pNew);
    m_nLength = nLength;
    m_nCapacity = nNew;
}

void CSecretString::Append(char ch)
{
    Append(&ch, 1);
}

void CSecretString::Append(const char* pch, size_t nLength)
{
    // pch must not point into this holder's own buffer, because growing wipes and frees it.
    Reserve(m_nLength + nLength);
    if (nLength)
        std::memcpy(m_pBuf.get() + m_nLength, pch, nLength);
    m_nLength += nLength;
    m_pBuf[m_nLength] = '\0';
}

void CSecretString::Clear()
{
    Truncate(0);
}

void CSecretString::Truncate(size_t nLength)
{
    if (nLength >= m_nLength)
        return;
    // The first wiped byte also becomes the new terminator: "abc" plus a line feed, truncated to
    // 3, reads as "abc". The capacity is kept for reuse.
    sodium_memzero(m_pBuf.get() + nLength, m_nLength - nLength);
    m_nLength = nLength;
}

BOOL CSecretString::Equals(const CSecretString& other) const
{
    if (m_nLength != other.m_nLength)
        return FALSE;
    // Two empty holders may have no buffer at all, so they are settled before the comparison.
    if (m_nLength == 0)
        return TRUE;
    return sodium_memcmp(m_pBuf.get(), other.m_pBuf.get(), m_nLength) == 0 ? TRUE : FALSE;
}

CString AfxHashPassword(const CString& strPassword)
{
    return HashBytes(strPassword.GetString(), static_cast<size_t>(strPassword.GetByteLength()));
}

CString AfxHashPassword(const CSecretString& password)
{
    return HashBytes(password.GetString(), password.GetLength());
}

BOOL AfxVerifyPassword(const CString& strHash, const CString& strPassword)
{
    return VerifyBytes(strHash, strPassword.GetString(), static_cast<size_t>(strPassword.GetByteLength()));
}

BOOL AfxVerifyPassword(const CString& strHash, const CSecretString& password)
{
    return VerifyBytes(strHash, password.GetString(), password.GetLength());
}

CString AfxPasswordHashProblem(const CString& strHash)
{
    const std::string& hash = strHash.str();
    if (hash.empty())
        return CString("no pass word is set");
    // The verifier reads a zero-terminated text of at most STRBYTES - 1
    // characters; anything longer, or with a zero byte inside, is no hash.
    const std::optional<HashCost> cost = ReadHashCost(hash);
    if (!cost || hash.size() >= crypto_pwhash_STRBYTES || hash.find('\0') != std::string::npos)
        return CString("the stored pass word is not an argon2 hash");
    // The memory cap is tested first, which keeps the product from overflowing: at most 655360 KiB
    // times a 12-digit pass count fits in 64 bits. At 65536 KiB, 20 passes reach the work cap of
    // 1310720 and are accepted; 21 are refused.
    if (cost->nMemoryKiB > kMaxPassHashMemoryKiB || cost->nPasses == 0 ||
        cost->nMemoryKiB * cost->nPasses > kMaxPassHashWork)
        return CString::FormatV("the stored pass word's hash costs %llu KiB in %llu passes, more than ten times "
                                "the interactive cost; it is not computed (phonedb passwd sets a new one)",
                                cost->nMemoryKiB, cost->nPasses);
    return CString();
}

unsigned long AfxPasswordVerifications()
{
    return s_nVerifications.load();
}
