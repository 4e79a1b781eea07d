#include "httpsender.h"
#include "httptestbed.h"
#include "nzbsender.h"
#include "testcertificate.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <optional>

namespace {

const QString password = QStringLiteral("ge:heim \u00e9");
const QString apiKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

enum class Program { NzbGet, Sabnzbd };

std::unique_ptr<NzbSender> senderFor(Program program, const QString &url,
                                     const Settings::NzbHandOff &options = Settings::NzbHandOff())
{
    Settings::NzbHandOff handOff = options;
    if (program == Program::NzbGet) {
        handOff.destination = Settings::NzbHandOff::Destination::NzbGet;
        handOff.nzbgetUrl = url;
        handOff.nzbgetUser = QStringLiteral("tarnwick");
        handOff.nzbgetPassword = password;
    } else {
        handOff.destination = Settings::NzbHandOff::Destination::Sabnzbd;
        handOff.sabnzbdUrl = url;
        handOff.sabnzbdKey = apiKey;
    }
    return NzbSender::make(handOff);
}

HttpAnswer answer(int status, const QByteArray &body, const QByteArray &contentType = "application/json")
{
    HttpAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    return answer;
}

// What each program answers when it takes the NZB.
HttpAnswer accepted(Program program)
{
    return program == Program::NzbGet ? answer(200, R"({"version": "1.1", "id": 1, "result": 7})")
                                      : answer(200, R"({"status": true, "nzo_ids": ["SABnzbd_nzo_x"]})");
}

// Sends and returns the one signal that follows: {true, message} or {false, reason}.
std::optional<std::pair<bool, QString>> outcome(NzbSender &sender, const QString &name = QStringLiteral("Mijn spot"),
                                                const QString &category = QStringLiteral("Films"),
                                                const QByteArray &messageId = "spot@free.pt")
{
    QSignalSpy sent(&sender, &NzbSender::sent);
    QSignalSpy failed(&sender, &NzbSender::failed);
    sender.send({name, category, messageId, threeFileNzb()});
    if (!sent.isEmpty() || !failed.isEmpty())
        return std::nullopt; // from inside send()
    if (!QTest::qWaitFor([&] { return !sent.isEmpty() || !failed.isEmpty(); }, 10000))
        return std::nullopt;
    if (sent.size() + failed.size() != 1)
        return std::nullopt;
    return sent.isEmpty() ? std::pair(false, failed.first().value(0).toString())
                          : std::pair(true, sent.first().value(0).toString());
}

} // namespace

// The two senders over HTTP against a server in the test: the exact NZBGet call, NZBGet's
// answers, and what both do when the connection, the answer or the certificate is wrong.
class TestHttpSenders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }
    void cleanup();

    void nzbgetCall_data();
    void nzbgetCall();
    void nzbgetAnswers_data();
    void nzbgetAnswers();
    void transportFailures_data();
    void transportFailures();
    void tls_data();
    void tls();
    void twoSendsAtOnce_data();
    void twoSendsAtOnce();
    void deletedWhileSending_data();
    void deletedWhileSending();

private:
    static void addPrograms();

    std::optional<MessageLog> log;
    TestCertificate localhost;
    QSslConfiguration originalDefault;
};

void TestHttpSenders::initTestCase()
{
    log.emplace();
    localhost = TestCertificate::generate(QStringLiteral("localhost"));
    QVERIFY(!localhost.isNull());
    originalDefault = QSslConfiguration::defaultConfiguration();
}

void TestHttpSenders::cleanupTestCase()
{
    log->verifyNeverSaid(password);
    log->verifyNeverSaid(apiKey);
    log.reset();
}

void TestHttpSenders::cleanup()
{
    QSslConfiguration::setDefaultConfiguration(originalDefault);
}

void TestHttpSenders::addPrograms()
{
    QTest::addColumn<Program>("program");
    QTest::newRow("nzbget") << Program::NzbGet;
    QTest::newRow("sabnzbd") << Program::Sabnzbd;
}

void TestHttpSenders::nzbgetCall_data()
{
    QTest::addColumn<QString>("address"); // %1: the server's port
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QByteArray>("messageId");
    QTest::addColumn<Settings::NzbHandOff::Priority>("priority");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("priorityValue");
    QTest::addColumn<QString>("dupeKey");
    QTest::addColumn<QJsonArray>("parameters");

    using Priority = Settings::NzbHandOff::Priority;
    const QString plain = QStringLiteral("http://127.0.0.1:%1");
    const QJsonArray spotParameter{QJsonObject{{QStringLiteral("TarnwickSpot"), QStringLiteral("abc.def@free.pt")}}};
    // clang-format off
    QTest::newRow("with-category") << plain << QByteArray("/jsonrpc") << QStringLiteral("Films")
        << QByteArray("abc.def@free.pt") << Priority::Normal << false << 0
        << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    QTest::newRow("without-category") << plain << QByteArray("/jsonrpc") << QString()
        << QByteArray("abc.def@free.pt") << Priority::Normal << false << 0
        << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    QTest::newRow("low-paused") << plain << QByteArray("/jsonrpc") << QString()
        << QByteArray("abc.def@free.pt") << Priority::Low << true << -50
        << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    QTest::newRow("high") << plain << QByteArray("/jsonrpc") << QString()
        << QByteArray("abc.def@free.pt") << Priority::High << false << 50
        << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    QTest::newRow("force") << plain << QByteArray("/jsonrpc") << QString()
        << QByteArray("abc.def@free.pt") << Priority::Force << false << 900
        << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    QTest::newRow("without-message-id") << plain << QByteArray("/jsonrpc") << QString()
        << QByteArray() << Priority::Normal << false << 0 << QString() << QJsonArray();
    QTest::newRow("credentials-in-address-dropped") << QStringLiteral("http://iemand:anders@127.0.0.1:%1/")
        << QByteArray("/jsonrpc") << QStringLiteral("Films") << QByteArray("abc.def@free.pt") << Priority::Normal
        << false << 0 << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    QTest::newRow("under-a-path") << QStringLiteral("127.0.0.1:%1/nzbget/") << QByteArray("/nzbget/jsonrpc")
        << QStringLiteral("Films") << QByteArray("abc.def@free.pt") << Priority::Normal << false << 0
        << QStringLiteral("tarnwick:abc.def@free.pt") << spotParameter;
    // clang-format on
}

// NZBGet's "append", parameters in the order of its version 21.0.
void TestHttpSenders::nzbgetCall()
{
    QFETCH(QString, address);
    QFETCH(QString, category);
    QFETCH(QByteArray, messageId);
    QFETCH(Settings::NzbHandOff::Priority, priority);
    QFETCH(bool, paused);
    HttpTestServer server;
    server.respond = [](const HttpRequest &) { return accepted(Program::NzbGet); };
    Settings::NzbHandOff options;
    options.priority = priority;
    options.addPaused = paused;
    const auto sender = senderFor(Program::NzbGet, address.arg(server.port()), options);

    QSignalSpy sent(sender.get(), &NzbSender::sent);
    const auto result = outcome(*sender, QStringLiteral("Mijn: spot"), category, messageId);
    QVERIFY(result);
    QCOMPARE(*result, std::pair(true, QStringLiteral("NZB naar NZBGet gestuurd: Mijn: spot")));
    QCOMPARE(sent.first().value(1).toString(), QStringLiteral("7")); // NZBGet's NZBID

    QCOMPARE(server.requests.size(), 1);
    const HttpRequest &request = server.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QTEST(request.path, "path");
    QVERIFY(request.query.isEmpty());
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("authorization"),
             "Basic " + (QStringLiteral("tarnwick:") + password).toUtf8().toBase64());
    QCOMPARE(request.headers.value("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));

    QJsonParseError error;
    const QJsonObject call = QJsonDocument::fromJson(request.body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(call.value(QStringLiteral("method")).toString(), QStringLiteral("append"));
    QCOMPARE(call.value(QStringLiteral("id")).toInt(), 1);
    QFETCH(int, priorityValue);
    QFETCH(QString, dupeKey);
    QFETCH(QJsonArray, parameters);
    const QJsonArray expected{
        QStringLiteral("Mijn_ spot.nzb"), // NZBFilename
        QString::fromLatin1(threeFileNzb().toBase64()), // NZBContent
        category, // Category
        priorityValue, // Priority
        false, // AddToTop
        paused, // AddPaused
        dupeKey, // DupeKey
        0, // DupeScore
        QStringLiteral("SCORE"), // DupeMode
        parameters, // PPParameters
    };
    QCOMPARE(call.value(QStringLiteral("params")).toArray(), expected);
}

void TestHttpSenders::nzbgetAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isSent");
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("NZBGet weigerde de NZB");
    QTest::newRow("queued") << 200 << QByteArray(R"({"version": "1.1", "id": 1, "result": 7})") << true
                            << QStringLiteral("NZB naar NZBGet gestuurd: Mijn spot");
    QTest::newRow("zero") << 200 << QByteArray(R"({"result": 0})") << false << refused;
    QTest::newRow("negative") << 200 << QByteArray(R"({"result": -1})") << false << refused;
    QTest::newRow("fraction") << 200 << QByteArray(R"({"result": 1.5})") << false << refused;
    QTest::newRow("boolean") << 200 << QByteArray(R"({"result": true})") << false << refused;
    QTest::newRow("string") << 200 << QByteArray(R"({"result": "7"})") << false << refused;
    QTest::newRow("rpc-error") << 200
                               << QByteArray(R"({"version": "1.1", "error": {"name": "JSONRPCError", "code": 2, )"
                                             R"("message": "Invalid parameter"}})")
                               << false << refused;
    QTest::newRow("not-json") << 200 << QByteArray("<html>hallo</html>") << false << refused;
    QTest::newRow("server-error") << 500 << QByteArray() << false << refused;
    QTest::newRow("forbidden") << 403 << QByteArray() << false << refused;
    QTest::newRow("unauthorized") << 401 << QByteArray() << false
                                  << QStringLiteral("NZBGet weigert de gebruikersnaam of het wachtwoord");
}

void TestHttpSenders::nzbgetAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    HttpTestServer server;
    server.respond = [&](const HttpRequest &) {
        HttpAnswer reply = answer(status, body);
        if (status == 401)
            reply.headers.append(std::pair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"NZBGet\"")));
        return reply;
    };
    const auto sender = senderFor(Program::NzbGet, server.url());
    const auto result = outcome(*sender);
    QVERIFY(result);
    QTEST(result->first, "isSent");
    QTEST(result->second, "message");
    QCOMPARE(server.requests.size(), 1);
}

void TestHttpSenders::transportFailures_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");

    const auto rows = [](Program program, const char *prefix, const QString &name) {
        QTest::addRow("%s-refused", prefix) << program << QStringLiteral("refused")
                                            << QStringLiteral("Kan %1 niet bereiken: Connection refused").arg(name);
        QTest::addRow("%s-silent", prefix)
            << program << QStringLiteral("silent") << QStringLiteral("Kan %1 niet bereiken: geen antwoord").arg(name);
        QTest::addRow("%s-redirect", prefix)
            << program << QStringLiteral("redirect")
            << (program == Program::NzbGet ? QStringLiteral("NZBGet weigerde de NZB")
                                           : QStringLiteral("SABnzbd weigerde de NZB (HTTP 302)"));
        QTest::addRow("%s-too-large", prefix)
            << program << QStringLiteral("too-large") << QStringLiteral("%1 weigerde de NZB").arg(name);
        QTest::addRow("%s-not-http", prefix)
            << program << QStringLiteral("ftp://127.0.0.1/")
            << QStringLiteral("Het adres van %1 is ongeldig: 'ftp://127.0.0.1/'").arg(name);
        QTest::addRow("%s-no-address", prefix)
            << program << QString() << QStringLiteral("Het adres van %1 is ongeldig: ''").arg(name);
    };
    rows(Program::NzbGet, "nzbget", QStringLiteral("NZBGet"));
    rows(Program::Sabnzbd, "sabnzbd", QStringLiteral("SABnzbd"));
}

void TestHttpSenders::transportFailures()
{
    QFETCH(Program, program);
    QFETCH(QString, situation);
    HttpTestServer server;
    HttpTestServer elsewhere; // where a redirect points; it must never be asked
    elsewhere.respond = [&](const HttpRequest &) { return accepted(program); };
    QString address = server.url();
    if (situation == QLatin1StringView("refused")) {
        address = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    } else if (situation == QLatin1StringView("silent")) {
        server.respond = [](const HttpRequest &) {
            HttpAnswer silent;
            silent.silent = true;
            return silent;
        };
    } else if (situation == QLatin1StringView("redirect")) {
        server.respond = [&](const HttpRequest &) {
            HttpAnswer moved = answer(302, QByteArray(), "text/plain");
            moved.headers.append(std::pair(QByteArray("Location"), elsewhere.url().toLatin1() + "/api"));
            return moved;
        };
    } else if (situation == QLatin1StringView("too-large")) {
        server.respond = [&](const HttpRequest &) {
            HttpAnswer large = accepted(program);
            large.body.prepend(QByteArray(HttpSender::maxReplySize, ' ')); // still JSON, too long to read
            return large;
        };
    } else {
        address = situation;
    }
    const auto sender = senderFor(program, address);
    static_cast<HttpSender *>(sender.get())->setTimeout(std::chrono::milliseconds(300));

    const auto result = outcome(*sender);
    QVERIFY(result);
    QCOMPARE(result->first, false);
    QTEST(result->second, "message");
    QVERIFY(elsewhere.requests.isEmpty());
}

void TestHttpSenders::tls_data()
{
    QTest::addColumn<Program>("program");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("nzbget-trusted") << Program::NzbGet << true;
    QTest::newRow("nzbget-untrusted") << Program::NzbGet << false;
    QTest::newRow("sabnzbd-trusted") << Program::Sabnzbd << true;
    QTest::newRow("sabnzbd-untrusted") << Program::Sabnzbd << false;
}

// https with the normal checks: a certificate from a trusted authority passes, a self-signed
// one does not, and nothing is sent over the untrusted connection.
void TestHttpSenders::tls()
{
    QFETCH(Program, program);
    QFETCH(bool, trusted);
    HttpTestServer server;
    server.useTls(localhost.certificate, localhost.key);
    server.respond = [&](const HttpRequest &) { return accepted(program); };
    if (trusted)
        localhost.trust();
    const QString name = program == Program::NzbGet ? QStringLiteral("NZBGet") : QStringLiteral("SABnzbd");
    const auto sender = senderFor(program, server.url());

    const auto result = outcome(*sender);
    QVERIFY(result);
    if (trusted) {
        QCOMPARE(*result, std::pair(true, QStringLiteral("NZB naar %1 gestuurd: Mijn spot").arg(name)));
        QCOMPARE(server.requests.size(), 1);
    } else {
        QCOMPARE(result->first, false);
        const QString start = QStringLiteral("Kan %1 niet bereiken: ").arg(name);
        QVERIFY2(result->second.startsWith(start) && result->second.size() > start.size(), qPrintable(result->second));
        QVERIFY(server.requests.isEmpty());
    }
}

void TestHttpSenders::twoSendsAtOnce_data()
{
    addPrograms();
}

void TestHttpSenders::twoSendsAtOnce()
{
    QFETCH(Program, program);
    HttpTestServer server;
    server.respond = [&](const HttpRequest &) { return accepted(program); };
    const auto sender = senderFor(program, server.url());
    QSignalSpy sent(sender.get(), &NzbSender::sent);
    QSignalSpy failed(sender.get(), &NzbSender::failed);
    sender->send({QStringLiteral("Een"), QString(), "een@free.pt", threeFileNzb()});
    sender->send({QStringLiteral("Twee"), QString(), "twee@free.pt", threeFileNzb()});
    QTRY_COMPARE(sent.size(), 2);
    QStringList messages{sent.at(0).value(0).toString(), sent.at(1).value(0).toString()};
    messages.sort();
    const QString name = program == Program::NzbGet ? QStringLiteral("NZBGet") : QStringLiteral("SABnzbd");
    QCOMPARE(messages,
             QStringList({QStringLiteral("NZB naar %1 gestuurd: Een").arg(name),
                          QStringLiteral("NZB naar %1 gestuurd: Twee").arg(name)}));
    QVERIFY(failed.isEmpty());
    QCOMPARE(server.requests.size(), 2);
}

void TestHttpSenders::deletedWhileSending_data()
{
    addPrograms();
}

// The owner may let go while the program has not answered yet: no signal, the connection closes.
void TestHttpSenders::deletedWhileSending()
{
    QFETCH(Program, program);
    HttpTestServer server;
    server.respond = [](const HttpRequest &) {
        HttpAnswer silent;
        silent.silent = true;
        return silent;
    };
    auto sender = senderFor(program, server.url());
    int emitted = 0;
    connect(sender.get(), &NzbSender::sent, this, [&] { ++emitted; });
    connect(sender.get(), &NzbSender::failed, this, [&] { ++emitted; });
    sender->send({QStringLiteral("Spot"), QString(), "spot@free.pt", threeFileNzb()});
    QTRY_COMPARE(server.requests.size(), 1);
    sender.reset();
    QTRY_COMPARE(server.closedConnections, 1);
    QCOMPARE(emitted, 0);
}

TARNWICK_TEST_MAIN(TestHttpSenders)
#include "tst_httpsenders.moc"
