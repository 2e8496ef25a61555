// A camera cell against RTSP cameras on loopback that refuse it, do not know its stream or
// never answer: the cell says which, schedules its retry, and its log never shows the password.
// A picture of each cell goes to ARDIX_ARTIFACT_DIR.
#include "LogCapture.h"
#include "SceneItems.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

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

class TestCameraFailure : public QObject
{
    Q_OBJECT

    QTcpServer m_camera;
    QByteArray m_status;
    int m_requests = 0;

    // Answers each request with m_status and its own CSeq; with no status, never answers.
    void answer(QTcpSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            if (line.toLower().startsWith("cseq:") && !m_status.isEmpty())
                socket->write("RTSP/1.0 " + m_status + "\r\n" + line + "\r\n");
            m_requests += line == "\r\n";
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_camera.listen(QHostAddress::LocalHost));
        connect(&m_camera, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_camera.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }

    void cellSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("notice");
        const auto row = [](const char *tag, const char *status, const char *notice) {
            QTest::newRow(tag) << QByteArray(status) << QString(notice) + ", retrying in ";
        };
        row("refused", "401 Unauthorized", "Access denied by the camera");
        row("unknown stream", "404 Not Found", "The camera does not know this stream");
        row("silent", "", "The camera does not answer");
    }

    void cellSaysWhy()
    {
        QFETCH(QByteArray, status);
        QFETCH(QString, notice);
        m_status = status;
        LogCapture log;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qml"));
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
        cell->setProperty("url", QStringLiteral("rtsp://viewer:s3cr%40t@127.0.0.1:%1/live/14/main")
                                     .arg(m_camera.serverPort()));

        QQuickItem *label = scene::findItem(cell, QStringLiteral("retryNotice"));
        QObject *retry = cell->findChild<QObject *>(QStringLiteral("loadTimer"));
        QVERIFY(label && retry);
        const auto says = [&] {
            return label->isVisible() && label->property("text").toString().startsWith(notice);
        };
        QTRY_VERIFY_WITH_TIMEOUT(says(), 30000);
        QVERIFY(cell->property("retrying").toBool() && retry->property("running").toBool());
        QCOMPARE(retry->property("interval").toInt(), 5000);
        const QString folder = qEnvironmentVariable("ARDIX_ARTIFACT_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            window.grabWindow().save(
                QDir(folder).filePath(QTest::currentDataTag() + QString(".png")));
        // The next attempt reaches the camera and the cell goes on saying why meanwhile.
        const int before = m_requests;
        QTRY_VERIFY_WITH_TIMEOUT(m_requests > before, 30000);
        QVERIFY(says());

        QVERIFY(log.lines().filter(QStringLiteral("viewer:***@127.0.0.1")).size() >= 2);
        QCOMPARE(log.lines().filter(QStringLiteral("s3cr")), QStringList());
    }
};

QTEST_MAIN(TestCameraFailure)
#include "tst_camerafailure.moc"
