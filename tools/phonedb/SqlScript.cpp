/*
 * Cuts an SQL script into single statements and tells from a statement's leading words what it
 * does, without a full parser. SplitSqlScript scans the text once from left to right, collects the
 * current statement and hands it to Flush at a semicolon outside quotes, comments and blocks.
 * ClassifyStatement takes one statement and moves a position through it with ReadName and
 * ReadTableName, each read starting where the last one stopped. Nothing is kept between calls, and
 * an unclosed quote or comment runs to the end of the text instead of raising an error.
 */
#include "SqlScript.h"

#include <cctype>
#include <string>

namespace {

bool IsBlank(char c)
{
    // The cast matters: isspace is undefined for negative values, and bytes beyond ASCII are
    // negative where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void Flush(std::string& current, std::vector<CString>& out)
{
    // Comments are gone from current by now, so a piece made only of comments and blanks trims to
    // nothing and is dropped.
    CString statement = CString(current).Trimmed();
    if (!statement.IsEmpty())
        out.push_back(statement);
    current.clear();
}

// Reads one word or one quoted name from pos; returns it without its quotes.
std::string ReadName(const std::string& s, size_t& pos)
{
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    if (pos >= s.size())
        return std::string();
    char open = s[pos];
    char close = open == '[' ? ']' : open;
    if (open == '[' || open == '"' || open == '`') {
        size_t end = s.find(close, pos + 1);
        if (end == std::string::npos)
            end = s.size();
        std::string name = s.substr(pos + 1, end - pos - 1);
        pos = end < s.size() ? end + 1 : end;
        return name;
    }
    size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_'))
        ++pos;
    // At punctuation such as "(" the result is empty and pos stays where it is, so a caller
    // looping over words must stop at an empty name.
    return s.substr(start, pos - start);
}

// A possibly qualified table name: "[dbo].[x]", "dbo.x" or "x" gives "x".
std::string ReadTableName(const std::string& s, size_t& pos)
{
    std::string name = ReadName(s, pos);
    while (pos < s.size() && s[pos] == '.') {
        ++pos;
        // In "dbo.x" the first read gives "dbo" and stops at the dot; this one replaces it with
        // "x".
        name = ReadName(s, pos);
    }
    return name;
}

bool SameWord(const std::string& a, const char* b)
{
    return CString(a).CompareNoCase(b) == 0;
}

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

std::vector<CString> SplitSqlScript(const char* pszScript)
{
    std::vector<CString> out;
    const std::string s = pszScript ? pszScript : "";
    std::string current;
    int nDepth = 0;  // open BEGIN and CASE blocks
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            size_t end = s.find('\n', i);
            i = end == std::string::npos ? s.size() : end;  // the line end itself stays
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
            current += ' ';
            continue;
        }
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A quoted run, copied whole; a doubled closing quote stays inside it.
            char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            for (;;) {
                size_t end = s.find(close, j);
                if (end == std::string::npos) {
                    j = s.size();
                    break;
                }
                // In 'it''s' the quote after "it" has a twin, so the search goes on behind both
                // and ends at the last quote.
                if (close != ']' && end + 1 < s.size() && s[end + 1] == close) {
                    j = end + 2;
                    continue;
                }
                j = end + 1;
                break;
            }
            current.append(s, i, j - i);
            i = j;
            continue;
        }
        if (c == '$') {
            // A dollar-quoted body ($$ ... $$ or $tag$ ... $tag$), copied whole.
            size_t tagEnd = i + 1;
            // A digit ends the tag, so a parameter such as $1 opens no body and is copied as
            // ordinary text.
            while (tagEnd < s.size() && IsWordChar(s[tagEnd]) && !std::isdigit(static_cast<unsigned char>(s[tagEnd])))
                ++tagEnd;
            if (tagEnd < s.size() && s[tagEnd] == '$' && (i == 0 || !IsWordChar(s[i - 1]))) {
                const std::string tag = s.substr(i, tagEnd - i + 1);
                size_t end = s.find(tag, tagEnd + 1);
                size_t j = end == std::string::npos ? s.size() : end + tag.size();
                current.append(s, i, j - i);
                i = j;
                continue;
            }
        }
        if (IsWordChar(c) && (i == 0 || !IsWordChar(s[i - 1]))) {
            // A word: BEGIN and CASE open a block whose END closes it, so the
            // semicolons of a trigger's body do not end the statement.
            size_t j = i;
            while (j < s.size() && IsWordChar(s[j]))
                ++j;
            const std::string word = s.substr(i, j - i);
            if (SameWord(word, "BEGIN") || SameWord(word, "CASE")) {
                ++nDepth;
            } else if (SameWord(word, "END") && nDepth > 0) {
                // The word after END decides. In "BEGIN IF a THEN b; END IF; END;" the depth stays
                // 1 through END IF and drops to 0 at the last END, so only the last semicolon ends
                // the statement.
                size_t k = j;
                while (k < s.size() && IsBlank(s[k]))
                    ++k;
                size_t kEnd = k;
                while (kEnd < s.size() && IsWordChar(s[kEnd]))
                    ++kEnd;
                const std::string next = s.substr(k, kEnd - k);
                // END IF, END LOOP, END WHILE and END REPEAT close what no
                // word above opened.
                if (!SameWord(next, "IF") && !SameWord(next, "LOOP") && !SameWord(next, "WHILE") &&
                    !SameWord(next, "REPEAT"))
                    --nDepth;
            }
            current += word;
            i = j;
            continue;
        }
        if (c == ';' && nDepth == 0) {
            Flush(current, out);
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    // Takes a last statement that has no semicolon. With a block still open, all the text since
    // that statement began comes out as one piece.
    Flush(current, out);
    return out;
}

CStatementKind ClassifyStatement(const CString& strStatement)
{
    const std::string& s = strStatement.str();
    size_t pos = 0;
    std::string first = ReadName(s, pos);
    // Stays "other" unless one of the patterns below matches.
    CStatementKind kind;
    if (SameWord(first, "PRAGMA")) {
        kind.nKind = CStatementKind::pragma;
    } else if (SameWord(first, "CREATE")) {
        std::string second = ReadName(s, pos);
        if (SameWord(second, "UNIQUE"))
            second = ReadName(s, pos);
        if (SameWord(second, "INDEX")) {
            // CREATE INDEX [IF NOT EXISTS] name ON table
            std::string name;
            for (std::string word = ReadName(s, pos); !word.empty(); word = ReadName(s, pos)) {
                if (SameWord(word, "ON")) {
                    kind.nKind = CStatementKind::createIndex;
                    kind.strTable = ReadTableName(s, pos);
                    kind.strIndex = CString(name);
                    break;
                }
                // In "IF NOT EXISTS ix ON t" name becomes IF, NOT, EXISTS and then ix, which is
                // what it holds when ON is met. Without an ON the kind stays "other".
                name = word;
            }
        } else if (SameWord(second, "TABLE")) {
            kind.nKind = CStatementKind::createTable;
            size_t afterTable = pos;
            // A failed match has already moved pos: for "CREATE TABLE x (" the test for IF reads
            // past "x", so pos must go back to afterTable before the name is read.
            if (SameWord(ReadName(s, pos), "IF") && SameWord(ReadName(s, pos), "NOT") &&
                SameWord(ReadName(s, pos), "EXISTS"))
                afterTable = pos;
            pos = afterTable;
            kind.strTable = ReadTableName(s, pos);
        }
    } else if (SameWord(first, "INSERT")) {
        if (SameWord(ReadName(s, pos), "INTO")) {
            kind.nKind = CStatementKind::insertInto;
            kind.strTable = ReadTableName(s, pos);
        }
    }
    return kind;
}
