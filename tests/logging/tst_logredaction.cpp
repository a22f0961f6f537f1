#include "logging/ConsoleOutput.h"
#include "logging/LogPath.h"
#include "logging/LogRedaction.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Tessavo::Logging;

class TestLogRedaction : public QObject {
    Q_OBJECT

private slots:
    void sanitizesMessages_data();
    void sanitizesMessages();
    void shortensPaths_data();
    void shortensPaths();
    void capsLongMessages();
    void replaceMatchesKeepsTextBetweenMatches();
    void redactsTheRestWhenTheEngineGivesUp();
    void escapesControlCharacters();
    void boundsTheWorkOnHugeMessages();
    void namesPathsByTheirLastComponent_data();
    void namesPathsByTheirLastComponent();
    void printedTextIsCleanedAsTheLog();
};

void TestLogRedaction::sanitizesMessages_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // Paths
    QTest::newRow("bare drive path stops at the first space")
        << R"(Opening C:\Data\Bids\form 3a.pdf now)"
        << "Opening <path>/form 3a.pdf now";
    QTest::newRow("double-quoted path keeps its spaces and quotes")
        << R"(Opening "C:\Data\Bids\form 3a.pdf" now)"
        << R"(Opening "<path>/form 3a.pdf" now)";
    QTest::newRow("single-quoted path keeps its quotes")
        << R"(Opening 'C:\Data\Bids\form 3a.pdf' now)"
        << "Opening '<path>/form 3a.pdf' now";
    QTest::newRow("network path") << R"(read \\server\share\a.pdf)"
                                  << "read <path>/a.pdf";
    QTest::newRow("unix path") << "read /srv/data/a.pdf, done"
                               << "read <path>/a.pdf, done";
    QTest::newRow("drive root") << R"(scan C:\)"
                                << "scan <path>/C:";
    QTest::newRow("quoted lone slash") << R"(root "/")"
                                       << R"(root "<path>")";
    QTest::newRow("relative path untouched") << "read docs/a.pdf"
                                             << "read docs/a.pdf";
    QTest::newRow("address untouched") << "see https://example.org/a/b.pdf"
                                       << "see https://example.org/a/b.pdf";
    QTest::newRow("several paths") << "copy /a/b/x.pdf to /c/d/y.pdf"
                                   << "copy <path>/x.pdf to <path>/y.pdf";
    // This row once expected a file URL to pass unchanged, which leaked every folder on the way.
    QTest::newRow("file url is cut like a path") << "file:///home/user/Main.qml:3:1: error"
                                                 << "file:<path>/Main.qml:3:1: error";
    QTest::newRow("resource url stays") << "qrc:/qt/qml/Tessavo/Main.qml:3:1: error"
                                        << "qrc:/qt/qml/Tessavo/Main.qml:3:1: error";
    QTest::newRow("file url with a host and spaces")
        << "open file://server/Bids 2025/Alice Smith/offer 1.pdf failed"
        << "open file:<path>/offer 1.pdf failed";
    QTest::newRow("scheme-prefixed path") << "path:/home/alice/a.pdf"
                                          << "path:<path>/a.pdf";
    QTest::newRow("scheme before a drive path") << R"(open:C:\Users\alice\a.pdf)"
                                                << "open:<path>/a.pdf";
    QTest::newRow("folder with a space")
        << "kept as /home/alice smith/.local/share/Tessavo/rules.json.bak"
        << "kept as <path>/rules.json.bak";
    QTest::newRow("folders with several spaces")
        << "read /srv/Tender Docs 2025 final/Lot 2/offer.pdf, then stop"
        << "read <path>/offer.pdf, then stop";
    QTest::newRow("windows folders with spaces")
        << R"(read C:\Users\Alice Smith\My Bids\form 3a.pdf now)"
        << "read <path>/form 3a.pdf now";
    QTest::newRow("extended-length path") << R"(read \\?\C:\Users\alice\Bids\a.pdf)"
                                          << "read <path>/a.pdf";
    QTest::newRow("extended-length network path") << R"(read \\?\UNC\server\share\Bids\a.pdf)"
                                                  << "read <path>/a.pdf";
    QTest::newRow("device and object paths") << R"(open \\.\pipe\tessavo and \??\C:\x\y.pdf)"
                                             << "open <path>/tessavo and <path>/y.pdf";
    QTest::newRow("network path with spaces") << R"(read \\server\Bid Share\Lot 1\a.pdf)"
                                              << "read <path>/a.pdf";
    QTest::newRow("quoted extended-length path") << R"(read "\\?\C:\Users\alice\a b.pdf")"
                                                 << R"(read "<path>/a b.pdf")";
    QTest::newRow("windows path as qDebug prints it") << R"(read "C:\\Users\\alice\\a.pdf")"
                                                      << R"(read "<path>/a.pdf")";
    QTest::newRow("fractions and a single component stay") << "1/2 pages /s"
                                                           << "1/2 pages /s";
    QTest::newRow("sentence after a path stays") << "copied /srv/data/a.pdf to the bundle in 3 s"
                                                 << "copied <path>/a.pdf to the bundle in 3 s";

    // Secrets
    QTest::newRow("authorization bearer header") << "Authorization: Bearer abc.def-123"
                                                 << "Authorization: ***";
    QTest::newRow("authorization basic header quoted") << R"("authorization"="Basic dXNlcjpwYXNz")"
                                                       << R"("authorization"="***")";
    QTest::newRow("password pair") << "login password=hunter2; next"
                                   << "login password=***; next";
    QTest::newRow("api key with colon and quotes") << R"({"api_key": "xyz", "n": 1})"
                                                   << R"({"api_key": "***", "n": 1})";
    QTest::newRow("cookie") << "SessionCookie=abc123"
                            << "SessionCookie=***";
    QTest::newRow("value after a space is kept") << "password hunter2"
                                                 << "password hunter2";
    QTest::newRow("bare bearer token") << "sent bearer abc.123"
                                       << "sent Bearer ***";
    QTest::newRow("secret that looks like a path is redacted, not masked")
        << "token=/home/user/secret.txt"
        << "token=***";

    // Shapes that used to pass through
    QTest::newRow("url user-info") << "GET https://user:s3cr3t@example.com/a/b.pdf"
                                   << "GET https://***@example.com/a/b.pdf";
    QTest::newRow("url user-info holding an at sign") << "ftp://bob:p@ss@files.example.com/x"
                                                      << "ftp://***@files.example.com/x";
    QTest::newRow("token scheme") << "Authorization: Token 9f8e7d6c5b"
                                  << "Authorization: ***";
    QTest::newRow("digest header") << R"(Authorization: Digest username="bob", realm="x", )"
                                      R"(response="6629fae49393a05397450978507c4ef1")"
                                   << "Authorization: ***";
    QTest::newRow("digest response alone")
        << R"(Digest username=\"bob\", response=\"6629fae49393a05397450978507c4ef1\")"
        << R"(Digest username=\"bob\", response=\"***\")";
    QTest::newRow("proxy authorization") << "Proxy-Authorization: Basic QWxhZGRpbjpvcGVu"
                                         << "Proxy-Authorization: ***";
    QTest::newRow("doubled bearer") << "Authorization: Bearer Bearer eyJhbGciOi.eyJzdWIi.SflKxw"
                                    << "Authorization: ***";
    QTest::newRow("authorization as a quoted json value")
        << R"({"Authorization": "Digest username=\"a\", response=\"b1\"", "n": 1})"
        << R"({"Authorization": "***", "n": 1})";
    QTest::newRow("bearer under another key") << "X-Auth-Token: Bearer eyJhbGciOi.eyJzdWIi.Sf"
                                              << "X-Auth-Token: ***";
    QTest::newRow("bearer in a quoted json value")
        << R"({"access_token": "Bearer eyJhbGciOi.eyJzdWIi.Sf", "n": 1})"
        << R"({"access_token": "***", "n": 1})";
    QTest::newRow("quoted value with spaces") << "password: 'my secret pass' ok"
                                              << "password: '***' ok";
    QTest::newRow("quoted value with commas") << R"(secret="a, b; c" ok)"
                                              << R"(secret="***" ok)";
    QTest::newRow("json as qDebug prints it") << R"({\"password\":\"hunter 2\",\"n\":1})"
                                              << R"({\"password\":\"***\",\"n\":1})";
    QTest::newRow("more key names")
        << "pwd=a1 passphrase=a2 sessionid=a3 auth=a4 credentials=a5 db_pass=a6 PHPSESSID=a7"
        << "pwd=*** passphrase=*** sessionid=*** auth=*** credentials=*** db_pass=*** "
           "PHPSESSID=***";
    QTest::newRow("yaml key above a secret") << "token:\npassword: hunter2"
                                             << "token:\\npassword: ***";
    QTest::newRow("empty value before another secret") << "password= api_key=SECRET"
                                                       << "password= ***";
    QTest::newRow("secret key as the value of another") << "token: api_key = 'SECRET x'"
                                                        << "token: ***";

    QTest::newRow("bearer after a password value") << "password=hunter2 Bearer abcdefXYZ"
                                                   << "password=*** Bearer ***";
    QTest::newRow("bearer with a plain word after a password value")
        << "password=x; Bearer abcdefXYZ"
        << "password=***; Bearer ***";
    QTest::newRow("url user-info without slashes") << "connect https:user:pw9@host.example/a"
                                                   << "connect https:***@host.example/a";
    QTest::newRow("token shapes")
        << "ghp_abcdefghijklmnopqrstuvwxyz0123456789 sk_live_abcdefghijklmnopqrstuvwx "
           "AKIAIOSFODNN7EXAMPLE glpat-abcdefghij0123456789 xoxb-1234567890-abcdefghij "
           "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln"
        << "*** *** *** *** *** ***";
    QTest::newRow("password is") << "the password is hunter2x, try it"
                                 << "the password is ***, try it";
    QTest::newRow("glued to its word") << "passwd-hunter2x and bearer-abcdefghx"
                                       << "*** and ***";
    QTest::newRow("folder after a comma")
        << "open /home/u/Smith, John/Confidential merger bid/x.pdf"
        << "open <path>/x.pdf";
    QTest::newRow("folders after characters that end a bare path")
        << "a /h/A; B/c.pdf b /h/A' B/c.pdf c /h/A\" B/c.pdf d /h/A| B/c.pdf e /h/A<B>/c.pdf "
           "f /h/A?/B C/c.pdf g /h/A*/c.pdf h /h/A\tB/c.pdf"
        << "a <path>/c.pdf b <path>/c.pdf c <path>/c.pdf d <path>/c.pdf e <path>/c.pdf "
           "f <path>/c.pdf g <path>/c.pdf h <path>/c.pdf";

    // Ordinary sentences
    QTest::newRow("mail address") << "mailto:bob@example.org"
                                  << "mailto:bob@example.org";
    QTest::newRow("list of paths") << "read /srv/a/x.pdf, /srv/b/y.pdf; done"
                                   << "read <path>/x.pdf, <path>/y.pdf; done";
    QTest::newRow("bearer in a sentence") << "the bearer of this letter"
                                          << "the bearer of this letter";
    QTest::newRow("author and passes") << "author: Jane, passes: 3"
                                       << "author: Jane, passes: 3";
    QTest::newRow("authorization in a sentence") << "the authorization of the bid is pending"
                                                 << "the authorization of the bid is pending";
}

void TestLogRedaction::sanitizesMessages()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(sanitizeLogMessage(input), expected);
}

void TestLogRedaction::shortensPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes") << R"(C:\a\b.pdf)"
                                 << "<path>/b.pdf";
    QTest::newRow("trailing slashes") << "/srv/data//"
                                      << "<path>/data";
    QTest::newRow("drive root") << "C:/"
                                << "<path>/C:";
    QTest::newRow("lone slash") << "/"
                                << "<path>";
    QTest::newRow("no slash") << "name"
                              << "<path>/name";
}

void TestLogRedaction::shortensPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(shortenPath(path), expected);
}

void TestLogRedaction::capsLongMessages()
{
    const QString exact(4096, u'a');
    QCOMPARE(sanitizeLogMessage(exact), exact);

    const QString longer = exact + QStringLiteral("bcd");
    const QString capped = sanitizeLogMessage(longer);
    QCOMPARE(capped.size(), 4108);
    QCOMPARE(capped, exact + QStringLiteral(" <truncated>"));

    // The cap applies to the cleaned text, not to the original.
    const QString withPath = QStringLiteral("/very/long/folder/x.pdf ") + QString(4090, u'z');
    const QString cleaned = sanitizeLogMessage(withPath);
    QVERIFY(cleaned.startsWith(QStringLiteral("<path>/x.pdf zzz")));
    QVERIFY(cleaned.endsWith(QStringLiteral(" <truncated>")));
    QCOMPARE(cleaned.size(), 4108);
}

void TestLogRedaction::replaceMatchesKeepsTextBetweenMatches()
{
    const QRegularExpression digits(QStringLiteral("\\d+"));
    const QString result =
        replaceMatches(QStringLiteral("a1b22c333"), digits, [](const QRegularExpressionMatch& m) {
            return QString::number(m.captured(0).size());
        });
    QCOMPARE(result, QStringLiteral("a1b2c3"));
}

void TestLogRedaction::redactsTheRestWhenTheEngineGivesUp()
{
    // Nested repetition over a long run makes the engine stop at its match limit: the search
    // that began at the start failed, so nothing of the text is trusted.
    const QRegularExpression runaway(QStringLiteral(R"((\w+\s?)+$)"));
    const QString text = QStringLiteral("password=") + QString(60, u'a') + QStringLiteral("!");
    const auto empty = [](const QRegularExpressionMatch&) {
        return QString();
    };
    QCOMPARE(replaceMatches(text, runaway, empty), QStringLiteral("<redacted>"));

    // Matches before the failing search are replaced as usual.
    const QRegularExpression failsLater(QStringLiteral(R"(x|(\w+\s?)+$)"));
    const QString mixed = QStringLiteral("x x ") + QString(60, u'a') + QStringLiteral("!");
    const auto mark = [](const QRegularExpressionMatch&) {
        return QStringLiteral("X");
    };
    QCOMPARE(replaceMatches(mixed, failsLater, mark), QStringLiteral("X X<redacted>"));
}

void TestLogRedaction::escapesControlCharacters()
{
    const QString forged =
        QStringLiteral("offer.pdf\n2026-01-01 00:00:00.000 [INFO ] forged\r\tx\x1b[31m") +
        QChar(0x2028) + QChar(0x202e) + QChar(0x85);
    const QString cleaned = sanitizeLogMessage(forged);
    QCOMPARE(cleaned, QStringLiteral(R"(offer.pdf\n2026-01-01 00:00:00.000 [INFO ] forged\r\tx)"
                                     R"(\u001B[31m\u2028\u202E\u0085)"));
    QCOMPARE(escapeControlCharacters(QStringLiteral("plain Å text")),
             QStringLiteral("plain Å text"));
}

void TestLogRedaction::boundsTheWorkOnHugeMessages()
{
    // "authorization" and a megabyte of spaces used to take minutes.
    const QString spaces = QStringLiteral("authorization") + QString(1 << 20, u' ');
    QElapsedTimer clock;
    clock.start();
    const QString cleaned = sanitizeLogMessage(spaces);
    const qint64 boundedMs = clock.elapsed();
    QVERIFY(cleaned.endsWith(QStringLiteral(" <truncated>")));

    // The patterns alone stay linear on the whole megabyte, with a separator at its end.
    clock.restart();
    const QString redacted = redactSecrets(spaces + QStringLiteral(":x"));
    const qint64 wholeMs = clock.elapsed();
    QVERIFY(redacted.endsWith(QStringLiteral(":***")));
    qInfo("authorization + 1 MiB of spaces: %lld ms cleaned, %lld ms redacted without the bound",
          boundedMs, wholeMs);
    // Around 1 ms is usual; backtracking took minutes, past the test's time limit.

    // A run of 7,500 key characters before the secret used to exhaust the engine.
    const QString longKey = QString(7500, u'k') + QStringLiteral("password=hunter2SECRET");
    QCOMPARE(redactSecrets(longKey), QString(7500, u'k') + QStringLiteral("password=***"));

    // A message cut before the patterns says so, even when cleaning shrinks it below the cap.
    const QString deepPath = QStringLiteral("/abc").repeated(20000);
    QCOMPARE(sanitizeLogMessage(deepPath), QStringLiteral("<path>/abc <truncated>"));
}

void TestLogRedaction::namesPathsByTheirLastComponent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unix") << "/home/alice smith/Bids/offer 1.pdf"
                          << "offer 1.pdf";
    QTest::newRow("windows folder") << R"(C:\Users\Alice\Bids\)"
                                    << "Bids";
    QTest::newRow("extended") << R"(\\?\C:\Bids\a.pdf)"
                              << "a.pdf";
    QTest::newRow("bare name") << "rules.json"
                               << "rules.json";
    QTest::newRow("root") << "/"
                          << "<path>";
    QTest::newRow("empty") << ""
                           << "<path>";
}

void TestLogRedaction::namesPathsByTheirLastComponent()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(pathForLog(path), expected);
}

// What the program prints for a person is cleaned exactly as a log message; a value for scripts
// (the bundle's path on standard output) keeps its folders and only loses its control characters.
void TestLogRedaction::printedTextIsCleanedAsTheLog()
{
    const QString name = QStringLiteral("/home/u/Smith, John/bid\x1b]2;pwned\x07 a.pdf token=abc1");
    QCOMPARE(printableText(name), sanitizeLogMessage(name));
    QCOMPARE(printableText(name),
             QStringLiteral("<path>/bid\\u001B]2;pwned\\u0007 a.pdf token=***"));
    QCOMPARE(printableValue(QStringLiteral("/srv/out\x1b[2J\nx/Tessavo-Export-1")),
             QStringLiteral("/srv/out\\u001B[2J\\nx/Tessavo-Export-1"));
    QCOMPARE(printableValue(QStringLiteral("/srv/Smith, John/b")),
             QStringLiteral("/srv/Smith, John/b"));
}

QTEST_APPLESS_MAIN(TestLogRedaction)
#include "tst_logredaction.moc"
