#include <afx/core/PassHash.h>

#include <sodium.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// sodium_init picks the fastest implementations and seeds the random source;
// it must run before the first hash. C++ runs this initialiser once.
void EnsureSodium()
{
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

BOOL VerifyBytes(const CString& strHash, const char* pch, size_t nLength)
{
    EnsureSodium();
    // The verifier reads a zero-terminated text of at most STRBYTES - 1
    // characters; anything longer, or with a zero byte inside, is no hash.
    const std::string& hash = strHash.str();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || hash.find('\0') != std::string::npos)
        return FALSE;
    return crypto_pwhash_str_verify(hash.c_str(), pch, nLength) == 0 ? TRUE : FALSE;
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
    if (m_pBuf)
        sodium_memzero(m_pBuf.get(), m_nCapacity + 1);
    m_pBuf.reset();
    m_nLength = 0;
    m_nCapacity = 0;
}

void CSecretString::Reserve(size_t nCapacity)
{
    if (nCapacity <= m_nCapacity && m_pBuf)
        return;
    size_t nNew = m_nCapacity ? m_nCapacity : 63;
    while (nNew < nCapacity)
        nNew = nNew * 2 + 1;
    // The old bytes are copied, then wiped before the old buffer is freed.
    auto pNew = std::make_unique<char[]>(nNew + 1);
    if (m_nLength)
        std::memcpy(pNew.get(), m_pBuf.get(), m_nLength);
    pNew[m_nLength] = '\0';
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
    sodium_memzero(m_pBuf.get() + nLength, m_nLength - nLength);
    m_nLength = nLength;
}

BOOL CSecretString::Equals(const CSecretString& other) const
{
    if (m_nLength != other.m_nLength)
        return FALSE;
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
