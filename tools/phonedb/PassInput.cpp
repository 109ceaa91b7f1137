#include "PassInput.h"

#include <afx/core/CodePage.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>

#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while echo is off, so that a signal that ends the
// program can give the terminal its echo back.
volatile sig_atomic_t g_bEchoOff = 0;
int g_fdTerminal = -1;
struct termios g_savedTermios;

extern "C" void RestoreEchoAndReraise(int nSignal)
{
    if (g_bEchoOff)
        tcsetattr(g_fdTerminal, TCSAFLUSH, &g_savedTermios);
    std::signal(nSignal, SIG_DFL);
    std::raise(nSignal);
}

// Turns the terminal's echo off for its lifetime; the line end the user
// types is still echoed, so the next prompt starts on a new line.
class CEchoOff {
public:
    explicit CEchoOff(int fd)
    {
        if (tcgetattr(fd, &g_savedTermios) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot read the terminal's settings");
        g_fdTerminal = fd;
        struct sigaction action {};
        action.sa_handler = RestoreEchoAndReraise;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &action, &m_oldActions[i]);
        struct termios quiet = g_savedTermios;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        g_bEchoOff = 1;
        if (tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
            int err = errno;
            Restore();
            throw std::system_error(err, std::generic_category(), "cannot turn the terminal's echo off");
        }
    }
    ~CEchoOff() { Restore(); }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    void Restore()
    {
        if (g_bEchoOff)
            tcsetattr(g_fdTerminal, TCSAFLUSH, &g_savedTermios);
        g_bEchoOff = 0;
        for (size_t i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &m_oldActions[i], nullptr);
    }

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
    struct sigaction m_oldActions[kSignalCount] {};
};

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(errno, std::generic_category(), "cannot write the prompt");
        done += static_cast<size_t>(n);
    }
}

// Reads one line a byte at a time, so that no buffer outside the holder
// ever sees the pass word and nothing after the line is consumed.
CSecretString ReadLine(int fd)
{
    CSecretString line;
    for (;;) {
        char ch = 0;
        ssize_t n = read(fd, &ch, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category(), "cannot read the pass word");
        if (n == 0 || ch == '\n')
            break;
        if (line.GetLength() >= kMaxPasswordBytes + 1)
            continue;  // already too long: read on to the line end, keep nothing more
        line.Append(ch);
        ch = 0;
    }
    if (line.GetLength() > 0 && line.GetString()[line.GetLength() - 1] == '\r')
        line.Truncate(line.GetLength() - 1);
    return line;
}

void Check(const CSecretString& password)
{
    if (password.IsEmpty())
        throw CPassInputError("an empty pass word is refused");
    if (password.GetLength() > kMaxPasswordBytes)
        throw CPassInputError("a pass word longer than " + std::to_string(kMaxPasswordBytes) +
                              " bytes is refused");
    // The desk's pass-word field gives UTF-8 text and can hold no zero byte:
    // a pass word it could never type is refused rather than stored.
    if (std::memchr(password.GetString(), '\0', password.GetLength()) != nullptr)
        throw CPassInputError("a pass word with a zero byte is refused: no desk can type it");
    if (!AfxIsUtf8(password.GetString(), password.GetLength()))
        throw CPassInputError("a pass word that is not UTF-8 text is refused: no desk can type it");
}

} // namespace

CSecretString ReadNewPassword(int fdIn, int fdPrompt, const CString& strOperator)
{
    if (!isatty(fdIn)) {
        CSecretString password = ReadLine(fdIn);
        Check(password);
        return password;
    }

    CEchoOff quiet(fdIn);
    WriteAll(fdPrompt, "New pass word for operator " + strOperator.str() + ": ");
    CSecretString first = ReadLine(fdIn);
    Check(first);
    WriteAll(fdPrompt, "Once more: ");
    CSecretString second = ReadLine(fdIn);
    if (!first.Equals(second))
        throw CPassInputError("the two pass words differ");
    return first;
}
