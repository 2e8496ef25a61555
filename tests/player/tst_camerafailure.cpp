// A camera cell against RTSP cameras on loopback that refuse it, do not know its stream, never
// answer, answer something that is not RTSP, refuse the connection, or close it after some
// seconds of video (a proxy in front of the simulated site's RTSP service): the cell says which,
// logs one "Stream failure:" line per attempt, schedules its retry, and its log never shows the
// password. A picture of each cell goes to ARDIX_ARTIFACT_DIR.
#include "LogCapture.h"
#include "SceneItems.h"
#include "SimServer.h"

#include <Site.h>

#include <QDateTime>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QRegularExpression>

#include <memory>
#include <optional>

// A live camera cell set up as the layout page sets up its cells.
static const char kCell[] = R"(import QtQuick 2.11
import Elements 1.0
CameraView {
    width: 320; height: 180; shouldAutoplay: true; networkOnly: true
    Component.onCompleted: {
        backend.command(["apply-profile", "low-latency"])
        backend.setOption("rtsp-transport", "tcp")
    }
})";

namespace {

// What the camera on the other end does.
enum class Peer {
    Status,  // answers each request with a status
    Garbage, // answers its first request with the status's bytes, no RTSP, and hangs up
    Refused, // a port nobody listens on
    Closing, // serves the simulated site's stream, then closes the connection
};

// Seconds of video the closing camera serves on each connection.
constexpr int kServedMs = 3000;

// One gateway with one camera, stream 14, over RTSP.
std::optional<ardix::sim::Site> rtspSite(std::string &error)
{
    return ardix::sim::Site::fromJson(R"({
        "name": "RTSP", "rootId": 1,
        "users": [{"id": 500, "name": "operator", "password": "operator"}],
        "objects": [
          {"id": 1, "name": "Shop", "type": 7, "class": "location.SITE", "parent": 0},
          {"id": 2, "name": "Gateway", "type": 2, "class": "device.GATEWAY", "parent": 1,
           "settings": {"address": "127.0.0.1"}},
          {"id": 14, "name": "Car park", "type": 10, "parent": 2}
        ]})",
                                      QDateTime::currentMSecsSinceEpoch(), error);
}

} // namespace

class TestCameraFailure : public QObject
{
    Q_OBJECT

    QTcpServer m_camera;
    Peer m_peer = Peer::Status;
    QByteArray m_status;
    int m_requests = 0;
    std::unique_ptr<SimServer> m_site;

    // Answers each request with m_status and its own CSeq; with no status, never answers.
    void answer(QTcpSocket *socket)
    {
        if (m_peer == Peer::Garbage) {
            socket->readAll();
            socket->write(m_status);
            socket->disconnectFromHost();
            ++m_requests;
            return;
        }
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            if (line.toLower().startsWith("cseq:") && !m_status.isEmpty())
                socket->write("RTSP/1.0 " + m_status + "\r\n" + line + "\r\n");
            m_requests += line == "\r\n";
        }
    }

    // Passes the connection on to the site's RTSP service both ways, and cuts both kServedMs
    // after the video began (the first interleaved packet, "$"): the first viewer's answer may
    // wait for the site to make its video.
    void relay(QTcpSocket *client)
    {
        ++m_requests;
        auto *service = new QTcpSocket(client);
        auto *cut = new QTimer(client);
        cut->setSingleShot(true);
        cut->setInterval(kServedMs);
        connect(cut, &QTimer::timeout, client, [client, service] {
            service->abort();
            client->disconnectFromHost();
        });
        service->connectToHost(QHostAddress::LocalHost, m_site->sim().gatewayRtspPort(2));
        connect(client, &QTcpSocket::readyRead, service, [client, service] {
            if (service->state() == QAbstractSocket::ConnectedState)
                service->write(client->readAll());
        });
        connect(service, &QTcpSocket::connected, client,
                [client, service] { service->write(client->readAll()); });
        connect(service, &QTcpSocket::readyRead, client, [client, service, cut] {
            const QByteArray data = service->readAll();
            if (!cut->isActive() && data.contains('$'))
                cut->start();
            client->write(data);
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_camera.listen(QHostAddress::LocalHost));
        connect(&m_camera, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_camera.nextPendingConnection()) {
                if (m_peer == Peer::Closing)
                    relay(socket);
                else
                    connect(socket, &QTcpSocket::readyRead, this,
                            [this, socket] { answer(socket); });
            }
        });
    }

    void cellSaysWhy_data()
    {
        QTest::addColumn<int>("peer");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("retryMs");
        // FFmpeg logs to the process's first player only: a console's cell is rarely that one.
        // The cell is alone only where what it says comes from FFmpeg's messages.
        QTest::addColumn<bool>("alone");
        const auto row = [](const char *tag, Peer peer, const char *status, const char *kind,
                            const char *notice, int retryMs) {
            QTest::newRow(tag) << int(peer) << QByteArray(status) << QString(kind)
                               << QString(notice) + ", retrying in " << retryMs
                               << (peer == Peer::Status && *status != 0);
        };
        row("refused", Peer::Status, "401 Unauthorized", "denied", "Access denied by the camera",
            5000);
        row("unknown stream", Peer::Status, "404 Not Found", "notfound",
            "The camera does not know this stream", 5000);
        row("silent", Peer::Status, "", "noanswer", "The camera does not answer", 5000);
        row("ssh banner", Peer::Garbage, "SSH-2.0-OpenSSH_9.2\r\nProtocol mismatch.\r\n", "notrtsp",
            "The camera does not speak RTSP", 5000);
        row("http answer", Peer::Garbage, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n",
            "notrtsp", "The camera does not speak RTSP", 5000);
        row("binary", Peer::Garbage, "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", "notrtsp",
            "The camera does not speak RTSP", 5000);
        row("port refuses", Peer::Refused, "", "refused", "The camera refuses the connection",
            5000);
        row("closed after video", Peer::Closing, "", "closed", "The camera closed the connection",
            2000);
    }

    void cellSaysWhy()
    {
        QFETCH(int, peer);
        QFETCH(QByteArray, status);
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        QFETCH(int, retryMs);
        QFETCH(bool, alone);
        m_peer = Peer(peer);
        m_status = status;
        quint16 port = m_camera.serverPort();
        if (m_peer == Peer::Refused) {
            QTcpServer freed;
            QVERIFY(freed.listen(QHostAddress::LocalHost));
            port = freed.serverPort();
        }
        if (m_peer == Peer::Closing && !m_site) {
            std::string error;
            auto site = rtspSite(error);
            QVERIFY2(site, error.c_str());
            m_site = std::make_unique<SimServer>(std::move(*site));
            QVERIFY(m_site->start());
            QVERIFY(m_site->sim().gatewayRtspPort(2) != 0);
        }
        LogCapture log;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
        QQmlComponent first(&engine);
        first.setData("import Native 1.0\nMpvObject {}", QUrl(QStringLiteral("first.qml")));
        std::unique_ptr<QObject> firstPlayer(alone ? nullptr : first.create());
        QVERIFY2(alone || firstPlayer, qPrintable(first.errorString()));
        QQmlComponent component(&engine);
        component.setData(kCell, QUrl(QStringLiteral("cell.qml")));
        QQuickWindow window;
        std::unique_ptr<QObject> object(component.create());
        auto *cell = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(cell, qPrintable(component.errorString()));
        cell->setParentItem(window.contentItem());
        window.resize(320, 180);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cell->setProperty(
            "url", QStringLiteral("rtsp://viewer:s3cr%40t@127.0.0.1:%1/live/14/main").arg(port));

        QQuickItem *label = scene::findItem(cell, QStringLiteral("retryNotice"));
        QObject *retry = cell->findChild<QObject *>(QStringLiteral("loadTimer"));
        QVERIFY(label && retry);
        const auto says = [&] {
            return label->isVisible() && label->property("text").toString().startsWith(notice);
        };
        // The first connection to the site waits for its video to be made.
        QTRY_VERIFY_WITH_TIMEOUT(says(), 90000);
        QVERIFY(cell->property("retrying").toBool() && retry->property("running").toBool());
        QCOMPARE(retry->property("interval").toInt(), retryMs);
        const QString folder = qEnvironmentVariable("ARDIX_ARTIFACT_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            window.grabWindow().save(
                QDir(folder).filePath(QTest::currentDataTag() + QString(".png")));
        // The next attempt reaches the camera.
        const int before = m_requests;
        if (m_peer != Peer::Refused)
            QTRY_VERIFY_WITH_TIMEOUT(m_requests > before, 30000);

        // One "Stream failure:" line per attempt that failed, each saying why.
        const auto failures = [&] {
            return log.lines().filter(QStringLiteral("Stream failure:")).size();
        };
        const auto ended = [&] {
            return log.lines()
                .filter(QRegularExpression("onFileEnded: .*reason: (error|eof)"))
                .size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended() >= 2 && failures() == ended(), 60000);
        QCOMPARE(log.lines().filter(QStringLiteral("Stream failure: ") + kind + " - ").size(),
                 failures());

        QVERIFY(log.lines().filter(QStringLiteral("viewer:***@127.0.0.1")).size() >= 2);
        QCOMPARE(log.lines().filter(QStringLiteral("s3cr")), QStringList());
    }

    void cleanupTestCase() { m_site.reset(); }
};

QTEST_MAIN(TestCameraFailure)
#include "tst_camerafailure.moc"
