#include <afx/core/CodePage.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>

IMPLEMENT_DYNAMIC(CCodePageError, CException)

namespace {

// One iconv conversion descriptor, closed when it goes out of scope.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw CCodePageError(CString(std::string("iconv cannot convert from ") + from + " to " + to + ": " +
                                         std::strerror(errno)));
    }
    ~CIconv() { iconv_close(m_cd); }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    std::string Convert(const std::string& in, const char* what)
    {
        std::string out(in.size() * 4 + 8, '\0');
        char* pIn = const_cast<char*>(in.data());
        size_t nIn = in.size();
        char* pOut = out.data();
        size_t nOut = out.size();
        while (nIn > 0) {
            if (iconv(m_cd, &pIn, &nIn, &pOut, &nOut) == static_cast<size_t>(-1)) {
                if (errno == E2BIG) {
                    size_t used = static_cast<size_t>(pOut - out.data());
                    out.resize(out.size() * 2);
                    pOut = out.data() + used;
                    nOut = out.size() - used;
                    continue;
                }
                throw CCodePageError(CString(std::string("cannot convert ") + what + " at byte " +
                                             std::to_string(in.size() - nIn) + ": " + std::strerror(errno)));
            }
        }
        out.resize(static_cast<size_t>(pOut - out.data()));
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

CString AfxGB2312ToUtf8(const std::string& gbBytes)
{
    std::string in = gbBytes.substr(0, gbBytes.find('\0'));
    return CString(CIconv("UTF-8", "GB2312").Convert(in, "GB2312 text"));
}

std::string AfxUtf8ToGB2312(const CString& text)
{
    return CIconv("GB2312", "UTF-8").Convert(text.str(), "UTF-8 text");
}
