#include "logging/LogRedaction.h"

#include "logging/LogFile.h"

#include <algorithm>

namespace Tessavo::Logging {

namespace {

// Every expression below is written so that the engine cannot backtrack for long: runs are
// possessive, a run that could start anywhere inside a word is anchored at the word's start by a
// look-behind, and the only free repetition ({0,4} in the path continuation) is bounded. So the
// work per character is bounded, whatever the message looks like.
//
// The placeholders are filled before compiling:
//   {root}  the start of an absolute path: a drive, an extended-length or device prefix, two
//           backslashes or a slash;
//   {path}  a character of a bare path: no whitespace, quotes or characters that Windows forbids
//           in names, unless such characters stand between two other path characters (a folder
//           "Smith,John" or "Bid?" on a Unix disk);
//   {gap}   what separates the words of a path with spaces: whitespace, perhaps with a comma, a
//           quote or another character that ends a bare path ("Smith, John");
//   {name}  the same without the separators;
//   {more}  the continuation of a path over spaces: further words, as long as one of the next
//           five holds a separator, belong to the same path, unless that word starts a new path
//           (perhaps after an opening bracket or "=") or an address ("https://"), and a backslash
//           before a quote escapes the quote;
//   {secretword} a word that makes a key secret; "auth" and "pass" count only as a word of their
//           own ("X-Auth-Token", "db_pass", "dbPass"), not inside "author" or "passes";
//   {word}  an unquoted value: up to whitespace, a quote, a comma or a semicolon (a backslash
//           before a quote is the quote's escape, not part of the value);
//   {item}  one more value, quoted or a word, after a further separator or a scheme word;
//   {value} a value that is redacted: a quoted text up to its closing quote (a quote escaped
//           with a backslash, as qDebug prints strings inside strings, closes at the same kind),
//           or an unquoted text given by {plain}. Groups: opening quote, value, closing quote.
QString expand(const char* text, const char* plain = "")
{
    QString pattern = QString::fromLatin1(text);
    pattern.replace(QLatin1String("{value}"),
                    QLatin1String(R"((?|(\\")((?:[^\\\r\n]|\\\\\\"|\\\\|\\[^"\\\r\n])*+)((?:\\")?))"
                                  R"(|(")((?:[^"\\\r\n]|\\.)*+)("?))"
                                  R"(|(')([^'\r\n]*+)('?))"
                                  R"(|()({plain})()))"));
    pattern.replace(QLatin1String("{plain}"), QLatin1String(plain));
    pattern.replace(QLatin1String("{item}"), QLatin1String(R"((?:{quoted}|{word}))"));
    pattern.replace(QLatin1String("{quoted}"),
                    QLatin1String(R"((?:\\"(?:[^\\\r\n]|\\\\\\"|\\\\|\\[^"\\\r\n])*+(?:\\")?)"
                                  R"(|"(?:[^"\\\r\n]|\\.)*+"?|'[^'\r\n]*+'?))"));
    pattern.replace(QLatin1String("{word}"), QLatin1String(R"((?:[^\s"',;\\]|\\(?!["']))++)"));
    pattern.replace(QLatin1String("{secretword}"),
                    QLatin1String(R"((?:token|api[_-]?key|access[_-]?key|secret|password|passwd|)"
                                  R"(passphrase|pwd|licen[cs]e[_-]?key|private[_-]?key|cookie|)"
                                  R"(credential|sess(?:ion)?[_-]?id|)"
                                  R"((?:(?<![A-Za-z])auth|(?-i:A)uth)(?-i:(?![a-z]))|)"
                                  R"((?:(?<![A-Za-z])pass|(?-i:P)ass)(?-i:(?![a-z]))))"));
    pattern.replace(QLatin1String("{root}"),
                    QLatin1String(R"((?:[A-Za-z]:[\\/]|\\\\[?.]\\|\\\?\?\\|\\\\|/))"));
    pattern.replace(
        QLatin1String("{more}"),
        QLatin1String(R"((?:(?:{gap}{name}++){0,4}{gap}(?![(\[{=]*+(?:[/\\]|[A-Za-z]:[/\\])))"
                      R"({name}*+(?<!:)(?:/|\\(?!["'])){path}*+)*+)"));
    pattern.replace(QLatin1String("{gap}"), QLatin1String(R"((?=[,;'"|<>?*]*+\h)[\h,;'"|<>?*]++)"));
    pattern.replace(QLatin1String("{path}"),
                    QLatin1String(R"((?:[^\s"'<>|?*,;]|[,;'"|<>?*]++(?=[^\s"'<>|?*,;])))"));
    pattern.replace(QLatin1String("{name}"), QLatin1String(R"([^\s"'<>|?*,;/\\])"));
    return pattern;
}

QRegularExpression compiled(const QString& pattern)
{
    QRegularExpression re(pattern);
    re.optimize();
    Q_ASSERT_X(re.isValid(), "log redaction", qPrintable(re.errorString()));
    return re;
}

// The subject is made valid UTF-16 once per pass (see validUtf16), so the engine need not check
// it again on every call; that check would make each search cost the length of the rest.
constexpr auto matchOptions = QRegularExpression::DontCheckSubjectStringMatchOption;

// --- Secrets ---

// "scheme://user:password@host" keeps its scheme and host; the user-info becomes "***@". Without
// the slashes ("https:user:password@host") a user-info counts only when it holds a colon, so that
// "mailto:bob@example.org" stays.
const QRegularExpression& urlUserInfo()
{
    static const QRegularExpression re = compiled(
        QString::fromLatin1(R"((?<![A-Za-z0-9+.-])([A-Za-z][A-Za-z0-9+.-]*+:(?://)?+))"
                            R"((?:(?<=//)(?:[^\s/?#@"'<>\\]*+@)++)"
                            R"(|[^\s/?#@"'<>\\:]*+:[^\s/?#@"'<>\\]*+@(?:[^\s/?#@"'<>\\]*+@)*+))"));
    return re;
}

// An authorization header of any scheme, Proxy-Authorization included: everything after the
// separator goes, up to the closing quote or the end of the line.
const QRegularExpression& authorizationHeader()
{
    static const QRegularExpression re = compiled(expand(
        R"((?i)(authorization[A-Za-z0-9_-]*+(?:\\?["'])?\h*+[:=]\h*+){value})", R"([^\r\n]++)"));
    return re;
}

// The response of digest authentication, wherever it stands (a header dump, a challenge reply).
const QRegularExpression& digestResponse()
{
    static const QRegularExpression re = compiled(QString::fromLatin1(
        R"((?i)(?<![A-Za-z0-9_-])(response\h*+=\h*+(?:\\?["'])?)[0-9a-f]{16,}+)"));
    return re;
}

// A key that holds one of the secret words, then ":" or "=" (or the word "is" or "was": "the
// password is hunter2") on the same line, then its value. A
// value that goes on like a path takes the whole path, spaces included (what is left would show
// folders). A value that ends in a separator or an authorization scheme word, or is followed by a
// separator, takes what follows too ("password= api_key = …", "token: X-Auth-Token: …",
// "X-Auth-Token: Bearer …").
const QRegularExpression& keyValueSecret()
{
    static const QRegularExpression re = compiled(
        expand(R"((?i)(?<![A-Za-z0-9_-])(?=[A-Za-z0-9_-]*?{secretword}))"
               R"(([A-Za-z0-9_-]++(?:\\?["'])?(?:\h*+[:=]\h*+|\h++(?:is|was)\h++)){value})",
               R"({root}{path}*+{more})"
               R"(|{word}(?:(?:\h*+[:=]|(?<=[:=])|)"
               R"((?<=bearer|basic|token|digest|negotiate|ntlm))\h*+{item})*+{more})"));
    return re;
}

// "bearer" and a credential after it. The credential must look like one (a digit or symbol, or
// at least 20 characters), so "the bearer of this letter" stays as it is; after the scheme's own
// spelling "Bearer" (or "BEARER") any word is the credential. One that begins like a path is
// taken as far as the path goes.
const QRegularExpression& bearerToken()
{
    static const QRegularExpression re = compiled(
        expand(R"((?i)(?<![A-Za-z0-9_-])(?:(?-i:(Bearer|BEARER))|bearer))"
               R"((?:\h++bearer(?![A-Za-z0-9_-])){0,3}+\h++)"
               R"((?:{root}{path}*+{more})"
               R"(|(?(1)|(?=[A-Za-z]*+[0-9._~+/=-]|[A-Za-z0-9._~+/=-]{20}))[^\s"',;]++{more}))"));
    return re;
}

// Credentials whose shape gives them away wherever they stand: tokens of well-known services
// (GitHub, GitLab, Stripe, Slack, npm, OpenAI, Google, AWS access keys), JSON web tokens, and a
// password or bearer credential glued to its word by a hyphen or underscore ("passwd-X").
const QRegularExpression& tokenShape()
{
    static const QRegularExpression re = compiled(QString::fromLatin1(
        R"((?<![A-Za-z0-9_-])(?:)"
        R"((?:gh[pousr]_|github_pat_|glpat-|npm_|xox[abposr]-|(?:sk|pk|rk)_(?:live|test)_|)"
        R"(sk-(?:proj-)?+)[A-Za-z0-9_-]{10,}+)"
        R"(|AIza[A-Za-z0-9_-]{30,}+)"
        R"(|(?:AKIA|ASIA|AGPA|AIDA|AROA|ANPA|ANVA|AIPA)[A-Z0-9]{16}(?![A-Za-z0-9]))"
        R"(|eyJ[A-Za-z0-9_-]++\.[A-Za-z0-9_-]++(?:\.[A-Za-z0-9_-]*+)?+)"
        R"(|(?i:(?:passwd|pwd|bearer)[-_])[^\s"',;]++))"));
    return re;
}

// --- Paths ---

const QRegularExpression& doubleQuotedPath()
{
    static const QRegularExpression re =
        compiled(QString::fromLatin1(R"re("((?:[A-Za-z]:[\\/]|\\\\|/)[^"\r\n]*)")re"));
    return re;
}

const QRegularExpression& singleQuotedPath()
{
    static const QRegularExpression re =
        compiled(QString::fromLatin1(R"re('((?:[A-Za-z]:[\\/]|\\\\|/)[^'\r\n]*)')re"));
    return re;
}

// "file:" followed by a path, with or without a host: everything after the scheme is the path.
const QRegularExpression& fileUrl()
{
    static const QRegularExpression re =
        compiled(expand(R"((?<![A-Za-z0-9+.-])((?i)file):(?://)?({path}++{more}))"));
    return re;
}

// Any other scheme directly followed by a path ("path:/home/…", "x:///C:/…", "open:C:\…"); an
// address with a host ("https://example.org/a") is left alone, and so are resource paths (qrc),
// which name nothing on the user's disk.
const QRegularExpression& schemePath()
{
    static const QRegularExpression re = compiled(
        expand(R"((?<![A-Za-z0-9+.-])(?!(?i)qrc:)([A-Za-z][A-Za-z0-9+.-]++):)"
               R"((?://(?=[/\\]|[A-Za-z]:[/\\])|(?=/(?!/)|[A-Za-z]:[/\\]|\\))({path}++{more}))"));
    return re;
}

// A drive path, an extended-length or device path (\\?\, \\.\, \??\), a network path or a path
// from the root, not preceded by a letter, digit, colon, dot, slash, backslash or ">" (relative
// paths, the path parts of addresses and the "<path>/" markers stay).
const QRegularExpression& barePath()
{
    static const QRegularExpression re = compiled(
        expand(R"((?<![A-Za-z0-9:./\\>]))"
               R"((?:[A-Za-z]:[\\/]{path}*+|\\\\[?.]\\{path}*+|\\\?\?\\{path}*+|\\\\{path}++)"
               R"(|/{path}++){more})"));
    return re;
}

QString keepQuotesAroundShortenedPath(const QRegularExpressionMatch& match)
{
    const QString whole = match.captured(0);
    const QChar quote = whole.isEmpty() ? QChar(u'"') : whole.front();
    return quote + shortenPath(match.captured(1)) + quote;
}

QString keepSchemeBeforeShortenedPath(const QRegularExpressionMatch& match)
{
    return match.captured(1) + u':' + shortenPath(match.captured(2));
}

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

// A path from the root with a single component ("/s", "/srv/") says no more than its shortened
// form would; leaving it keeps texts such as "1/2 pages /s" intact.
QString shortenBarePath(const QRegularExpressionMatch& match)
{
    const QString path = match.captured(0);
    if (path.startsWith(u'/')) {
        qsizetype end = path.size();
        while (end > 1 && isSeparator(path.at(end - 1)))
            --end;
        bool inner = false;
        for (qsizetype i = 1; i < end && !inner; ++i)
            inner = isSeparator(path.at(i));
        if (!inner)
            return path;
    }
    return shortenPath(path);
}

// Keeps the opening and closing quote of a redacted value (groups 2 and 4) around "***".
QString redactQuotedValue(const QRegularExpressionMatch& match)
{
    return match.captured(1) + match.captured(2) + QStringLiteral("***") + match.captured(4);
}

QString replaceWithGroup(const QRegularExpression& re, const QString& text, const QString& tail)
{
    return replaceMatches(text, re, [&tail](const QRegularExpressionMatch& match) {
        return match.captured(1) + tail;
    });
}

// Unpaired surrogates become U+FFFD, so the text is valid UTF-16 for the expression engine.
QString validUtf16(const QString& text)
{
    QString result = text;
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < size && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

// The length to cut text to so that it is at most limit units long without splitting a pair.
qsizetype cutLength(const QString& text, qsizetype limit)
{
    if (limit <= 0 || limit >= text.size())
        return std::max<qsizetype>(0, std::min(limit, text.size()));
    return text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate() ? limit - 1
                                                                                   : limit;
}

bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString replaceMatches(const QString& text, const QRegularExpression& expression,
                       const std::function<QString(const QRegularExpressionMatch&)>& callback)
{
    const QString subject = validUtf16(text);
    QString result;
    result.reserve(subject.size());
    qsizetype position = 0; // everything before it has been copied or replaced
    qsizetype searchFrom = 0;
    while (searchFrom <= subject.size()) {
        const QRegularExpressionMatch match =
            expression.match(subject, searchFrom, QRegularExpression::NormalMatch, matchOptions);
        if (!match.isValid()) {
            // The engine gave up somewhere after searchFrom: nothing from there on is trusted.
            result += QStringView(subject).mid(position, searchFrom - position);
            result += QStringView(redactedRemainder);
            return result;
        }
        if (!match.hasMatch())
            break;
        const qsizetype start = match.capturedStart(0);
        const qsizetype end = match.capturedEnd(0);
        result += QStringView(subject).mid(position, start - position);
        result += callback(match);
        position = end;
        searchFrom = end;
        if (end == start) { // an empty match: step over one character (or one pair)
            searchFrom += end + 1 < subject.size() && subject.at(end).isHighSurrogate() ? 2 : 1;
        }
    }
    result += QStringView(subject).mid(position);
    return result;
}

QString shortenPath(const QString& path)
{
    QString normalized = path;
    normalized.replace(u'\\', u'/');
    while (normalized.endsWith(u'/'))
        normalized.chop(1);
    const QString last = normalized.mid(normalized.lastIndexOf(u'/') + 1);
    return last.isEmpty() ? QStringLiteral("<path>") : QStringLiteral("<path>/") + last;
}

QString redactSecrets(const QString& text)
{
    QString result = replaceWithGroup(urlUserInfo(), text, QStringLiteral("***@"));
    result = replaceMatches(result, authorizationHeader(), redactQuotedValue);
    result = replaceWithGroup(digestResponse(), result, QStringLiteral("***"));
    result = replaceMatches(result, keyValueSecret(), redactQuotedValue);
    result = replaceMatches(result, bearerToken(), [](const QRegularExpressionMatch&) {
        return QStringLiteral("Bearer ***");
    });
    return replaceMatches(result, tokenShape(),
                          [](const QRegularExpressionMatch&) { return QStringLiteral("***"); });
}

QString maskAbsolutePaths(const QString& text)
{
    QString result = replaceMatches(text, doubleQuotedPath(), keepQuotesAroundShortenedPath);
    result = replaceMatches(result, singleQuotedPath(), keepQuotesAroundShortenedPath);
    result = replaceMatches(result, fileUrl(), keepSchemeBeforeShortenedPath);
    result = replaceMatches(result, schemePath(), keepSchemeBeforeShortenedPath);
    return replaceMatches(result, barePath(), shortenBarePath);
}

QString escapeControlCharacters(const QString& text)
{
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    if (first == text.cend())
        return text;
    QString result;
    result.reserve(text.size() + 16);
    result += QStringView(text).left(first - text.cbegin());
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!needsEscape(c)) {
            result += *it;
        } else if (c == u'\n') {
            result += QStringLiteral("\\n");
        } else if (c == u'\r') {
            result += QStringLiteral("\\r");
        } else if (c == u'\t') {
            result += QStringLiteral("\\t");
        } else {
            result +=
                QStringLiteral("\\u") + QString::number(c, 16).toUpper().rightJustified(4, u'0');
        }
    }
    return result;
}

QString sanitizeLogMessage(const QString& text)
{
    const bool inputCut = text.size() > maxRedactionInputChars;
    QString result = inputCut ? text.left(cutLength(text, maxRedactionInputChars)) : text;
    result = escapeControlCharacters(maskAbsolutePaths(redactSecrets(result)));
    const qint64 cap = currentLogLimits().maxMessageChars;
    if (cap > 0 && result.size() > cap) {
        result.truncate(cutLength(result, qsizetype(std::min<qint64>(cap, result.size()))));
        result += QStringLiteral(" <truncated>");
    } else if (inputCut) {
        result += QStringLiteral(" <truncated>");
    }
    return result;
}

} // namespace Tessavo::Logging
