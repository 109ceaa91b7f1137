/*
 * Rewrites SQL whose names are written in [brackets] into the form the connected engine takes.
 * TranslateIdentifiers goes through the statement once, copying quoted stretches unchanged and
 * passing each bracketed name to WriteIdentifier, which applies the connection's identifier style.
 */
#include <afx/db/private/SqlDialect.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace afxdb {

namespace {

bool IsPlainIdentifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_'))
            return false;
    return true;
}

std::string WriteIdentifier(IdentifierStyle style, const std::string& name)
{
    switch (style) {
    case IdentifierStyle::Brackets: return "[" + name + "]";
    case IdentifierStyle::Backticks: {
        std::string out = "`";
        // A backtick inside the name is doubled, so that it does not end the quoted name early.
        for (char c : name)
            out += c == '`' ? std::string("``") : std::string(1, c);
        return out + "`";
    }
    case IdentifierStyle::Unquoted: break;
    }
    // Letters, digits and underscores pass as they are unless a digit comes first, so Maincode
    // stays Maincode, while Order Date becomes "order date" in double quotes.
    if (IsPlainIdentifier(name))
        return name;
    // Not writable unquoted: quote it as the engine would have folded it.
    std::string out = "\"";
    for (char c : name) {
        char folded = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out += folded == '"' ? std::string("\"\"") : std::string(1, folded);
    }
    return out + "\"";
}

}  // namespace

CString TranslateIdentifiers(const ConnectionInfo& info, const CString& strSQL)
{
    const std::string& in = strSQL.str();
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A literal or a quoted name: copied as it is, up to its closing quote.
            size_t j = i + 1;
            while (j < in.size()) {
                // Where the engine takes backslash escapes, the quote in \' does not end the
                // literal, so both bytes are skipped together.
                if (in[j] == '\\' && c == '\'' && info.bBackslashEscapes && j + 1 < in.size()) {
                    j += 2;
                    continue;
                }
                if (in[j] == c) {
                    if (j + 1 < in.size() && in[j + 1] == c) {  // a doubled quote stands for itself
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // In an unclosed literal j stops at the end of the input, and the limit keeps end from
            // passing it.
            size_t end = std::min(j + 1, in.size());
            out.append(in, i, end - i);
            i = end;
            continue;
        }
        if (c == '[') {
            size_t close = in.find(']', i + 1);
            // A bracket that is never closed is not a name, so the rest of the statement is copied
            // unchanged.
            if (close == std::string::npos) {
                out.append(in, i, std::string::npos);
                break;
            }
            std::string name = in.substr(i + 1, close - i - 1);
            // Without schemas, [dbo].[Orders] loses "[dbo]." here and the loop goes on at
            // "[Orders]"; with them, both names are written and the dot is copied between them.
            bool qualifier = close + 1 < in.size() && in[close + 1] == '.';
            if (qualifier && !info.bSchemas) {
                i = close + 2;  // the engine has no schemas: the qualifier goes
                continue;
            }
            out += WriteIdentifier(info.style, name);
            i = close + 1;
            continue;
        }
        out += c;
        ++i;
    }
    return CString(std::move(out));
}

}  // namespace afxdb
