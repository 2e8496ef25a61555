// The player item against real libmpv under X: playback, the picture it draws, its state
// signals, the node conversions, and many players coming and going while they play.
#include "LogCapture.h"
#include "MpvNode.h"
#include "MpvObject.h"
#include "MpvRenderer.h"
#include "StreamAddress.h"
#include "StreamFailure.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <thread>

namespace {

const QString kMoving = QStringLiteral("av://lavfi:testsrc2=size=320x240:rate=25");

// A picture with fewer colours than this is taken as flat (black, one colour, nothing drawn).
bool hasPicture(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return colours.size() > 16;
}

struct PlayerWindow
{
    QQuickWindow window;
    MpvObject *player;

    explicit PlayerWindow(QSize size = QSize(320, 240))
        : player(new MpvObject(window.contentItem()))
    {
        window.resize(size);
        player->setSize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TestMpvObject : public QObject
{
    Q_OBJECT

private slots:
    void playsAndDrawsMovingPicture()
    {
        PlayerWindow w;
        QSignalSpy started(w.player, &MpvObject::fileStarted);
        QSignalSpy loaded(w.player, &MpvObject::fileLoaded);
        QSignalSpy width(w.player, &MpvObject::dwidthChanged);
        LogCapture log;
        w.player->setEnableAudio(false);
        w.player->loadFile(kMoving);
        QCOMPARE(log.lines(QtDebugMsg).value(0), QStringLiteral("loadFile: \"%1\"").arg(kMoving));

        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(started.count(), 1);
        QTRY_VERIFY(!width.isEmpty() && width.last().first().toInt() == 320);
        QTRY_COMPARE(w.player->dheight(), 240);
        QTRY_VERIFY(w.player->isPlaying());
        QCOMPARE(w.player->path(), kMoving);

        QImage first;
        QTRY_VERIFY_WITH_TIMEOUT(hasPicture(first = w.window.grabWindow()), 10000);
        QTRY_VERIFY(w.window.grabWindow() != first);

        // The render context is made once; new sizes only get new framebuffers.
        mpv_render_context *context = w.player->renderContext();
        QVERIFY(context);
        for (const QSize size : {QSize(200, 150), QSize(480, 360), QSize(320, 240)}) {
            w.window.resize(size);
            w.player->setSize(size);
            QTRY_VERIFY(w.window.grabWindow().size() == size && hasPicture(w.window.grabWindow()));
            QCOMPARE(w.player->renderContext(), context);
        }
    }

    void endOfFileReasons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::newRow("end of a short source")
            << QStringLiteral("av://lavfi:testsrc2=size=160x120:rate=25:duration=0.4")
            << QStringLiteral("eof");
        QTest::newRow("missing file")
            << QDir::current().filePath(QStringLiteral("none.mp4")) << QStringLiteral("error");
        QTest::newRow("refused connection")
            << QStringLiteral("http://127.0.0.1:9/live/1") << QStringLiteral("error");
    }

    void endOfFileReasons()
    {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        PlayerWindow w;
        QSignalSpy ended(w.player, &MpvObject::fileEnded);
        w.player->loadFile(url);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 15000);
        QCOMPARE(ended.first().first().toString(), reason);
        QVERIFY(w.player->idle());
        QTRY_VERIFY(!w.player->isPlaying());
    }

    void pauseAndPlayState()
    {
        PlayerWindow w;
        QSignalSpy paused(w.player, &MpvObject::pausedChanged);
        QSignalSpy playing(w.player, &MpvObject::isPlayingChanged);
        QSignalSpy muted(w.player, &MpvObject::mutedChanged);

        // Idle, nothing playing: pause() sends nothing, play() only lifts the pause.
        w.player->pause();
        QCOMPARE(w.player->getProperty(QStringLiteral("pause")), QVariant(false));
        w.player->set_paused(true);
        QTRY_VERIFY(w.player->paused());
        w.player->play();
        QTRY_VERIFY(!w.player->paused());
        QCOMPARE(w.player->playlistCount(), 0);
        QVERIFY(!w.player->isPlaying());

        w.player->loadFile(kMoving);
        QTRY_VERIFY(w.player->isPlaying());
        paused.clear();
        playing.clear();
        w.player->set_paused(true);
        QTRY_COMPARE(playing.count(), 1);
        QCOMPARE(playing.first(), QVariantList{false});
        QCOMPARE(paused.count(), 1);
        QCOMPARE(paused.first(), QVariantList{true});

        // Writing the same value again changes nothing; a later change shows the queue is empty.
        w.player->set_paused(true);
        muted.clear();
        w.player->set_muted(true);
        QTRY_COMPARE(muted.count(), 1);
        QCOMPARE(paused.count(), 1);
        QCOMPARE(playing.count(), 1);

        w.player->playPause();
        QTRY_COMPARE(playing.count(), 2);
        QCOMPARE(playing.last(), QVariantList{true});
    }

    // A recording that played to its end plays again from the start.
    void playRestartsFinishedPlaylist()
    {
        PlayerWindow w;
        QSignalSpy started(w.player, &MpvObject::fileStarted);
        QSignalSpy ended(w.player, &MpvObject::fileEnded);
        w.player->loadFile(QStringLiteral("av://lavfi:testsrc2=size=160x120:rate=25:duration=0.3"));
        QTRY_COMPARE(ended.count(), 1);
        QTRY_VERIFY(w.player->idle());
        QCOMPARE(w.player->playlistCount(), 1);
        w.player->play();
        QTRY_COMPARE(started.count(), 2);
        QTRY_COMPARE(ended.count(), 2);
        QCOMPARE(ended.last().first().toString(), QStringLiteral("eof"));
    }

    void audioOffStaysOff()
    {
        PlayerWindow w;
        QSignalSpy changed(w.player, &MpvObject::enableAudioChanged);
        const auto audioOutput = [&] {
            const QVariantList outputs = w.player->getProperty(QStringLiteral("ao")).toList();
            return outputs.value(0).toMap().value(QStringLiteral("name")).toString();
        };
        w.player->setEnableAudio(true);
        w.player->setEnableAudio(false);
        QCOMPARE(audioOutput(), QStringLiteral("null"));
        w.player->setEnableAudio(true);
        QVERIFY(w.player->enableAudio());
        QCOMPARE(audioOutput(), QStringLiteral("null"));
        QCOMPARE(changed.count(), 3);
    }

    // Options as the cells give them, mpv's command-line forms included: a live cell's
    // "no-cache" that did not reach libmpv kept minutes of received video in every cell.
    void optionsReachThePlayer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("negated, no value")
            << "no-cache" << QVariant() << "cache" << QVariant(false);
        QTest::newRow("negated, null from QML")
            << "no-cache" << QVariant::fromValue(nullptr) << "cache" << QVariant(false);
        QTest::newRow("number as text")
            << "demuxer-readahead-secs" << QVariant(QStringLiteral("30"))
            << "demuxer-readahead-secs" << QVariant(30.0);
    }

    void optionsReachThePlayer()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        PlayerWindow w;
        LogCapture log;
        w.player->setOption(name, value);
        QCOMPARE(w.player->getProperty(property), expected);
        QVERIFY(log.lines(QtWarningMsg).isEmpty());
    }

    // An empty text is a value, not the flag form: the frame-rate selector's "no-correct-pts"
    // must not make recordings play at the selector's rate instead of their own time stamps.
    void refusedOptionIsLogged()
    {
        PlayerWindow w;
        LogCapture log;
        w.player->setOption(QStringLiteral("no-such-option"), QStringLiteral("1"));
        w.player->setOption(QStringLiteral("no-correct-pts"), QString(""));
        QCOMPARE(log.lines(QtWarningMsg),
                 QStringList({QStringLiteral("mpv refused option no-such-option = 1 : option not "
                                             "found"),
                              QStringLiteral("mpv refused option no-correct-pts =  : option not "
                                             "found")}));
        QCOMPARE(w.player->getProperty(QStringLiteral("correct-pts")), QVariant(true));
    }

    // A list plays as a playlist: its entries in turn, each to its end.
    void loadFileList()
    {
        PlayerWindow w;
        QSignalSpy ended(w.player, &MpvObject::fileEnded);
        QSignalSpy position(w.player, &MpvObject::playlistPosChanged);
        LogCapture log;
        const QStringList urls{
            QStringLiteral("av://lavfi:testsrc2=size=160x120:rate=25:duration=0.5"),
            QStringLiteral("av://lavfi:testsrc=size=160x120:rate=25:duration=0.5")};
        w.player->loadFile(urls);
        QCOMPARE(log.lines(QtDebugMsg),
                 QStringList({QStringLiteral("loadFile:"), "  \"" + urls[0] + "\"",
                              "  \"" + urls[1] + "\""}));
        QTRY_COMPARE(w.player->playlistCount(), 2);
        QCOMPARE(w.player->getPlaylistFilename(0), urls[0]);
        QCOMPARE(w.player->getPlaylistFilename(1), urls[1]);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
        for (const QVariantList &end : ended)
            QCOMPARE(end.first().toString(), QStringLiteral("eof"));
        QVERIFY(position.contains(QVariantList{1})); // the player moved on to the second
        QCOMPARE(w.player->getChapterTime(3), 0.0);
    }

    // Addresses reach logs and screens with their passwords hidden, whatever their shape.
    void passwordsHidden_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *text, const char *shown) {
            QTest::newRow(text) << QString(text) << QString(shown);
        };
        row("rtsp://user:secret@host:8554/live/14/main", "rtsp://user:***@host:8554/live/14/main");
        row("rtsp://admin:p%40ss%3Aw@10.0.0.5/s", "rtsp://admin:***@10.0.0.5/s");
        row("rtsp://admin:p@ss@10.0.0.5/s", "rtsp://admin:***@10.0.0.5/s");
        row("Failed to open http://u:pw@gw:9554/a#b. \"x://v:2@g\"",
            "Failed to open http://u:***@gw:9554/a#b. \"x://v:***@g\"");
        row("::@@:// :a@ x://@: rtsp://u:@h", "::@@:// :a@ x://@: rtsp://u:@h");
    }

    void passwordsHidden()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(StreamAddress::redacted(text), shown);
    }

    // What FFmpeg 5.1 and mpv 0.35 log on a failing load of an RTSP or an HTTP address (true:
    // after a first picture).
    void failureKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rtsp");
        QTest::addColumn<bool>("sawPicture");
        QTest::addColumn<QString>("kind");
        const auto row = [](const char *text, bool rtsp, bool sawPicture, const QString &kind) {
            QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(rtsp ? "rtsp " : "http ", text)))
                << QString(text) << rtsp << sawPicture << kind;
        };
        row("rtsp: method DESCRIBE failed: 401 Unauthorized", true, false, StreamFailure::denied);
        row("http: HTTP error 403 Forbidden", false, true, StreamFailure::denied);
        row("rtsp: method SETUP failed: 500 Internal Server Error", true, false, "");
        row("Invalid data found when processing input", false, false, StreamFailure::undecodable);
        row("rtsp: Could not find codec parameters for stream 0 (Video: none, none): unknown codec",
            true, false, StreamFailure::undecodable);
        row("Error while decoding frame!", true, true, "");
        row("Failed to open rtsp://u:pw@127.0.0.1:9/live.", true, false, "");
        row("tcp: Connection to tcp://127.0.0.1:9?timeout=5000000 failed: Connection refused", true,
            false, StreamFailure::refused);
        // An HTTP camera's refusal stays "No signal".
        row("tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused", false, false, "");
        row("rtsp: CSeq 1 expected, 0 received.", true, false, StreamFailure::notRtsp);
        row("tcp: Connection to tcp://10.9.9.9:554 failed: No route to host", true, false,
            StreamFailure::noAnswer);
        // Malformed: a status without its code, a code run on, a phrase cut short.
        row("rtsp: method DESCRIBE failed: Unauthorized", true, false, "");
        row("rtsp: method DESCRIBE failed: 4011 Unauthorized", true, false, "");
        row("Connection refuse", true, false, "");
        row("", true, false, "");
    }

    void failureKinds()
    {
        QFETCH(QString, text);
        QFETCH(bool, rtsp);
        QFETCH(bool, sawPicture);
        QFETCH(QString, kind);
        const QString address = rtsp ? QStringLiteral("rtsp://127.0.0.1:9/live/14/main")
                                     : QStringLiteral("http://127.0.0.1:9/live/14");
        QCOMPARE(StreamFailure::fromMessage(text, address, sawPicture), kind);
    }

    void nodeConversions_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        const QVariantMap map{{"name", QStringLiteral("null")}, {"n", qlonglong(3)}};
        QTest::newRow("string") << QVariant(QStringLiteral("Käse €")) << QVariant("Käse €");
        QTest::newRow("empty string") << QVariant(QString()) << QVariant(QString(""));
        QTest::newRow("bool") << QVariant(true) << QVariant(true);
        QTest::newRow("int") << QVariant(-7) << QVariant(qlonglong(-7));
        QTest::newRow("uint") << QVariant(7u) << QVariant(qlonglong(7));
        QTest::newRow("qlonglong max") << QVariant(std::numeric_limits<qlonglong>::max())
                                       << QVariant(std::numeric_limits<qlonglong>::max());
        QTest::newRow("double") << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("string list")
            << QVariant(QStringList{"a", "b"}) << QVariant(QVariantList{"a", "b"});
        QTest::newRow("nested list")
            << QVariant(QVariantList{1, QVariantList{true}, map})
            << QVariant(QVariantList{qlonglong(1), QVariantList{true}, map});
        QTest::newRow("map") << QVariant(map) << QVariant(map);
        QTest::newRow("empty list") << QVariant(QVariantList()) << QVariant(QVariantList());
        QTest::newRow("invalid") << QVariant() << QVariant();
        QTest::newRow("url is no node") << QVariant(QUrl("http://x/")) << QVariant();
        QTest::newRow("float is no node") << QVariant(1.5f) << QVariant();
    }

    void nodeConversions()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        MpvNode node(value);
        const QVariant back = MpvNode::toVariant(*node.get());
        QCOMPARE(back, expected);
        QCOMPARE(back.userType(), expected.userType());
    }

    // Red over blue: a picture turned upside down or with its colour channels swapped shows.
    void drawsPictureUpright_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("software") << QStringLiteral("software");
        QTest::newRow("OpenGL") << QStringLiteral("gl");
    }

    void drawsPictureUpright()
    {
        QFETCH(QString, renderer);
        QSettings().setValue(QStringLiteral("Video/renderer"), renderer);
        PlayerWindow w;
        QSettings().remove(QStringLiteral("Video/renderer"));
        w.player->setEnableAudio(false);
        w.player->loadFile(QStringLiteral("av://lavfi:color=c=red:s=320x120:r=25,"
                                          "pad=w=320:h=240:x=0:y=0:color=blue"));
        auto near = [](QRgb pixel, QRgb wanted) {
            return qAbs(qRed(pixel) - qRed(wanted)) < 40 &&
                   qAbs(qGreen(pixel) - qGreen(wanted)) < 40 &&
                   qAbs(qBlue(pixel) - qBlue(wanted)) < 40;
        };
        QTRY_VERIFY_WITH_TIMEOUT(near(w.window.grabWindow().pixel(160, 40), qRgb(255, 0, 0)),
                                 10000);
        const QImage shot = w.window.grabWindow();
        QVERIFY2(near(shot.pixel(160, 200), qRgb(0, 0, 255)),
                 qPrintable(QColor(shot.pixel(160, 200)).name()));
    }

    void rendererChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QByteArray>("glRenderer");
        QTest::addColumn<bool>("software");
        const QByteArray llvmpipe("llvmpipe (LLVM 15.0.6, 256 bits)");
        const QByteArray gpu("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
        QTest::newRow("auto on llvmpipe") << QString() << llvmpipe << true;
        QTest::newRow("auto on a GPU") << QStringLiteral("auto") << gpu << false;
        QTest::newRow("auto, renderer unknown") << QString() << QByteArray() << false;
        QTest::newRow("forced software on a GPU") << QStringLiteral("software") << gpu << true;
        QTest::newRow("forced OpenGL on llvmpipe") << QStringLiteral("gl") << llvmpipe << false;
        QTest::newRow("unknown value is auto") << QStringLiteral("vulkan") << llvmpipe << true;
    }

    void rendererChoice()
    {
        QFETCH(QString, choice);
        QFETCH(QByteArray, glRenderer);
        QFETCH(bool, software);
        QCOMPARE(MpvRenderer::chooseMode(choice, glRenderer) == MpvRenderer::Mode::Software,
                 software);
    }

    void resolverNeedsCurrentContext()
    {
        void *address = &address;
        std::thread([&] { address = MpvRenderer::getProcAddress(nullptr, "glClear"); }).join();
        QCOMPARE(address, nullptr);
    }

    // Items that play are destroyed while the render thread may be drawing them, many times
    // over, and finally with their window: nothing may crash or leak (run under ASan).
    void createDestroyWhilePlaying()
    {
        QQuickWindow window;
        window.resize(320, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int round = 0; round < 50; ++round) {
            std::vector<MpvObject *> players;
            for (int i = 0; i < 4; ++i) {
                auto *player = new MpvObject(window.contentItem());
                player->setSize(QSizeF(160, 120));
                player->setPosition(QPointF(160 * (i % 2), 120 * (i / 2)));
                player->loadFile(QStringLiteral("av://lavfi:testsrc2=size=160x120:rate=25"));
                players.push_back(player);
            }
            for (MpvObject *player : players)
                QTRY_VERIFY2(player->renderContext(), qPrintable(QString::number(round)));
            for (MpvObject *player : players)
                QTRY_VERIFY2(player->isPlaying(), qPrintable(QString::number(round)));
            for (MpvObject *player : players)
                delete player;
        }
        auto *last = new MpvObject(window.contentItem());
        last->setSize(QSizeF(160, 120));
        last->loadFile(kMoving);
        QTRY_VERIFY(last->renderContext() && last->isPlaying());
        window.close();
        delete last;
    }

    // Four players in one QML scene, as a layout page shows them.
    void fourPlayersInScene()
    {
        QQmlApplicationEngine engine;
        engine.load(QUrl::fromLocalFile(qEnvironmentVariable("ARDIX_SOURCE_DIR") +
                                        QStringLiteral("/tests/player/FourPlayers.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QList<QRect> cells{
            {0, 0, 320, 240}, {320, 0, 320, 240}, {0, 240, 320, 240}, {320, 240, 320, 240}};
        QImage first;
        auto allDrawn = [&] {
            first = window->grabWindow();
            for (const QRect &cell : cells)
                if (!hasPicture(first.copy(cell)))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allDrawn(), 15000);
        for (const QRect &cell : cells)
            QTRY_VERIFY(window->grabWindow().copy(cell) != first.copy(cell));
        const QString artifacts = qEnvironmentVariable("ARDIX_ARTIFACT_DIR");
        if (!artifacts.isEmpty() && QDir().mkpath(artifacts))
            QVERIFY(window->grabWindow().save(artifacts + QStringLiteral("/four-players.png")));
    }
};

QTEST_MAIN(TestMpvObject)
#include "tst_mpvobject.moc"
