// Exporting a recorded range end to end: the clip files are checked with tools that are not
// ours (ffprobe, ffmpeg, sha256sum) and with the console's own `--verify-export`.
#include "ClipExporter.h"
#include "FreePort.h"
#include "ProgramRun.h"
#include "QmlUtils.h"
#include "RecordingIndex.h"
#include "SimServer.h"
#include "Startup.h"

#include <Site.h>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr int kDeadline = 180000;

// The texts the till prints every 10 s, and what a clip must show of them.
const QStringList kSent{QStringLiteral("Receipt A\\nMilk <b>1.19</b>"),
                        QStringLiteral("Receipt B\\u0001\\nBread 2.49\\u0007"),
                        QStringLiteral("Receipt C\\n\\nTea 1.99")};
const QStringList kShown{QStringLiteral("Receipt A\nMilk 1.19"),
                         QStringLiteral("Receipt B\nBread 2.49"),
                         QStringLiteral("Receipt C\nTea 1.99")};

// The Till: main-profile chunks A and B back to back, a gap, C, and D whose recording is lost.
// The Door: E and F, two minutes each, overlapping by one.
std::string siteJson(qint64 t0)
{
    const auto chunk = [t0](int fromMin, bool lost = false) {
        return QStringLiteral(R"({"start": %1, "end": %2, "size": 7500000, "profile": "main"%3})")
            .arg(t0 + fromMin * kMinute)
            .arg(t0 + (fromMin + 1) * kMinute)
            .arg(lost ? QStringLiteral(R"(, "unavailable": true)") : QString());
    };
    const QString chunks = QStringList{chunk(0), chunk(1), chunk(3), chunk(5, true)}.join(',');
    const auto twoMinutes = [t0](int fromMin) {
        return QStringLiteral(R"({"start": %1, "end": %2, "size": 15000000, "profile": "main"})")
            .arg(t0 + fromMin * kMinute)
            .arg(t0 + (fromMin + 2) * kMinute);
    };
    const QString overlapping = twoMinutes(0) + ',' + twoMinutes(1);
    QStringList texts;
    for (const QString &t : kSent)
        texts << QLatin1Char('"') + t + QLatin1Char('"');
    return QStringLiteral(R"({
        "name": "Export", "rootId": 1,
        "users": [{"id": 500, "name": "operator", "password": "operator"}],
        "objects": [
          {"id": 1, "name": "Shop", "type": 7, "class": "location.SITE", "parent": 0},
          {"id": 2, "name": "Gateway", "type": 2, "class": "device.GATEWAY", "parent": 1,
           "settings": {"address": "127.0.0.1", "posPort": %3}},
          {"id": 12, "name": "Till", "type": 10, "parent": 2, "chunks": [%1],
           "pos": {"intervalMs": 10000, "texts": [%2]}},
          {"id": 13, "name": "Door", "type": 10, "parent": 2, "chunks": [%4]}
        ]})")
        .arg(chunks, texts.join(','))
        .arg(scene::freePort())
        .arg(overlapping)
        .toStdString();
}

struct Run
{
    int code = -1;
    QString out;
};

Run run(const QString &program, const QStringList &args, const QString &folder = QString())
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(kDeadline))
        p.kill();
    return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
               QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

QJsonObject probe(const QString &fileOrUrl)
{
    const Run r = run(QStringLiteral("ffprobe"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                       QStringLiteral("json"), QStringLiteral("-show_format"),
                       QStringLiteral("-show_streams"), fileOrUrl});
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The video packets' time stamps, in file order.
QVector<double> videoTimes(const QString &file)
{
    const Run r =
        run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "packet=pts_time", "-of", "csv=p=0", file});
    QVector<double> times;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        times << line.trimmed().toDouble();
    return times;
}

QJsonObject streamOfType(const QJsonObject &probed, const QString &type)
{
    for (const QJsonValue s : probed.value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == type)
            return s.toObject();
    return {};
}

double duration(const QJsonObject &probed)
{
    return probed.value(QLatin1String("format"))
        .toObject()
        .value(QLatin1String("duration"))
        .toString()
        .toDouble();
}

// The texts of a clip's subtitle track, decoded by ffmpeg.
QStringList subtitles(const QString &file)
{
    const Run r = run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                       QStringLiteral("-map"), QStringLiteral("0:s:0"), QStringLiteral("-f"),
                       QStringLiteral("srt"), QStringLiteral("-")});
    QString out = r.out;
    // ffmpeg writes CRLF and the track's font as a tag around each text.
    out.remove(QLatin1Char('\r')).remove(QRegularExpression(QStringLiteral("</?font[^>]*>")));
    QStringList texts;
    for (const QString &cue : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QStringList lines = cue.split(QLatin1Char('\n'));
        if (lines.size() >= 3)
            texts << lines.mid(2).join(QLatin1Char('\n'));
    }
    return texts;
}

// Answers every request on a loopback port with `body`, of which only `sent` bytes are sent
// before the connection is closed.
void serve(QTcpServer &server, const QByteArray &body, int sent)
{
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &body, sent] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &body, sent] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n");
            socket->write(body.left(sent));
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
}

} // namespace

class TestClipExport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimServer> m_server;
    qint64 m_t0 = 0;
    QString m_gateway;
    std::unique_ptr<QTemporaryDir> m_dir;

    QVariantList chunks() const
    {
        QVariantList list;
        QmlUtils utils;
        for (int minute : {0, 1, 3, 5}) {
            const qint64 start = m_t0 + minute * kMinute;
            list << QVariantMap{
                {"start", start},
                {"end", start + kMinute},
                {"url",
                 m_gateway + '/' + utils.fileNameFromMSec("12", static_cast<qulonglong>(start))}};
        }
        return list;
    }

    // Exports [in, out) into the test's folder and waits for the outcome.
    bool exportRange(ClipExporter &exporter, qint64 in, qint64 out)
    {
        exporter.setFolder(m_dir->path());
        QSignalSpy finished(&exporter, &ClipExporter::finished);
        if (!exporter.start(QStringLiteral("Till"), QStringLiteral("12"), m_gateway, in, out,
                            chunks()))
            return false;
        return finished.wait(kDeadline) && finished.first().first().toBool();
    }

    QStringList filesLeft() const
    {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        Startup::setIdentity();
        m_t0 = (QDateTime::currentMSecsSinceEpoch() / kMinute - 60) * kMinute;
        std::string error;
        m_server = SimServer::fromJson(siteJson(m_t0), m_t0, error);
        QVERIFY2(m_server, error.c_str());
        m_gateway = QStringLiteral("http://127.0.0.1:%1").arg(m_server->sim().gatewayHttpPort(2));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_dir->setAutoRemove(!qEnvironmentVariableIsSet("ARDIX_KEEP_TEST_DIRS"));
    }

    // Half a minute of one chunk: a copy of the recording's video from the keyframe before the
    // start, the till's texts as plain subtitles, hashes that sha256sum and the console check.
    void exportsOneRangeAsCheckableFiles()
    {
        ClipExporter exporter;
        const qint64 in = m_t0 + 20500;
        QVERIFY2(exportRange(exporter, in, in + 30 * kSecond), qPrintable(exporter.error()));
        QCOMPARE(exporter.files().size(), 1);
        const QString clip = exporter.files().first();
        const QString base = QFileInfo(clip).completeBaseName();
        QVERIFY2(
            base.startsWith(QStringLiteral("Till_") +
                            QDateTime::fromMSecsSinceEpoch(in).toString("yyyy-MM-dd_HH-mm-ss")),
            qPrintable(base));
        QCOMPARE(filesLeft(), (QStringList{base + ".manifest.txt", base + ".manifest.txt.sig",
                                           base + ".mp4", base + ".pub.pem", base + ".srt"}));

        const QJsonObject probed = probe(clip);
        QVERIFY2(qAbs(duration(probed) - 30.0) <= 1.05,
                 qPrintable(QString::number(duration(probed))));
        const QJsonObject video = streamOfType(probed, "video");
        const QJsonObject recorded =
            streamOfType(probe(chunks().first().toMap().value("url").toString()), "video");
        QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(video.value("width").toInt(), 640);
        QCOMPARE(video.value("height").toInt(), 360);
        for (const char *key :
             {"codec_name", "profile", "width", "height", "pix_fmt", "avg_frame_rate"})
            QCOMPARE(video.value(key), recorded.value(key));
        QCOMPARE(streamOfType(probed, "subtitle").value("codec_name").toString(),
                 QStringLiteral("mov_text"));
        const QJsonObject tags = probed.value("format").toObject().value("tags").toObject();
        QCOMPARE(tags.value("title").toString(), QStringLiteral("Till"));
        QVERIFY2(tags.value("comment").toString().contains(QStringLiteral("stream 12")),
                 qPrintable(tags.value("comment").toString()));

        // Texts come every 10 s: three in 30 s, each as printed but for its control characters
        // and markup, in the track and in the SRT file beside.
        const QStringList shown = subtitles(clip);
        QCOMPARE(shown.size(), 3);
        for (const QString &text : shown)
            QVERIFY2(kShown.contains(text), qPrintable(text));
        QFile srt(QDir(m_dir->path()).filePath(base + ".srt"));
        QVERIFY(srt.open(QIODevice::ReadOnly));
        const QString srtText = QString::fromUtf8(srt.readAll());
        for (const QString &text : shown)
            QVERIFY(srtText.contains(text));

        const QString manifest = exporter.manifest();
        Run sums = run(QStringLiteral("sha256sum"),
                       {"-c", "--strict", QFileInfo(manifest).fileName()}, m_dir->path());
        QVERIFY2(sums.code == 0 && sums.out.count(": OK") == 2, qPrintable(sums.out));
        const QString client = ProgramRun::builtProgram(QStringLiteral("client/client"));
        Run verified = run(client, {"--verify-export", manifest});
        QCOMPARE(verified.code, 0);
        QVERIFY2(verified.out.endsWith("\nintact\n") &&
                     verified.out.contains("signature: valid, by the key shipped with the files"),
                 qPrintable(verified.out));
        // The signature holds for the openssl program too, with the key shipped beside it.
        const QString name = QFileInfo(manifest).fileName();
        Run checked = run(QStringLiteral("openssl"),
                          {"pkeyutl", "-verify", "-pubin", "-inkey", base + ".pub.pem", "-rawin",
                           "-in", name, "-sigfile", name + ".sig"},
                          m_dir->path());
        QVERIFY2(checked.code == 0 && checked.out.contains("Signature Verified Successfully"),
                 qPrintable(checked.out));

        // The next export of the same moment takes another name; a camera's name makes no path.
        QCOMPARE(ClipExporter::freeBaseName(m_dir->path(), "Till", in), base + "_2");
        QVERIFY(!ClipExporter::freeBaseName(m_dir->path(), "../Till/1", in).contains('/'));

        // One byte changed in the middle of the clip is named.
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2));
        char byte = 0;
        QVERIFY(file.getChar(&byte));
        QVERIFY(file.seek(file.size() / 2));
        QVERIFY(file.putChar(static_cast<char>(byte ^ 0x01)));
        file.close();
        verified = run(client, {"--verify-export", manifest});
        QCOMPARE(verified.code, 1);
        QCOMPARE(verified.out.trimmed(), QStringLiteral("changed: ") + base + ".mp4");
    }

    // From the middle of A over B, the gap and into C: a gap starts a second file, unless the
    // gap is kept as a jump in time in one file.
    void gapSplitsTheClip_data()
    {
        QTest::addColumn<bool>("keepGaps");
        QTest::addColumn<QVector<double>>("durations");
        QTest::newRow("new file") << false << QVector<double>{90, 30};
        QTest::newRow("gap kept") << true << QVector<double>{180};
    }
    void gapSplitsTheClip()
    {
        QFETCH(bool, keepGaps);
        QFETCH(QVector<double>, durations);
        ClipExporter exporter;
        exporter.setKeepGaps(keepGaps);
        QVERIFY2(exportRange(exporter, m_t0 + 30 * kSecond, m_t0 + 3 * kMinute + 30 * kSecond),
                 qPrintable(exporter.error()));
        QCOMPARE(exporter.files().size(), durations.size());
        for (int i = 0; i < durations.size(); ++i) {
            const double d = duration(probe(exporter.files().at(i)));
            QVERIFY2(qAbs(d - durations.at(i)) <= 1.05, qPrintable(QString::number(d)));
        }
        if (!keepGaps)
            QVERIFY(exporter.files().last().endsWith(QStringLiteral("_part2.mp4")));
        const Run sums = run(QStringLiteral("sha256sum"), {"-c", "--strict", exporter.manifest()},
                             m_dir->path());
        QVERIFY2(sums.code == 0 && sums.out.count(": OK") == 2 * durations.size(),
                 qPrintable(sums.out));
    }

    // What cannot be exported says why and leaves no file behind.
    void failureLeavesNothing_data()
    {
        QTest::addColumn<qint64>("in");
        QTest::addColumn<qint64>("out");
        QTest::addColumn<bool>("folderIsFile");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("error");
        QTest::newRow("lost chunk")
            << m_t0 + 3 * kMinute + 30 * kSecond << m_t0 + 5 * kMinute + 30 * kSecond << false
            << false << QStringLiteral("(404 Not Found)");
        QTest::newRow("unwritable folder")
            << m_t0 << m_t0 + 10 * kSecond << true << false << QStringLiteral("cannot be written");
        QTest::newRow("nothing recorded")
            << m_t0 + 2 * kMinute + 5 * kSecond << m_t0 + 2 * kMinute + 50 * kSecond << false
            << false << QStringLiteral("Nothing is recorded between");
        // The clip's file on a device that is always full: every write fails with ENOSPC.
        QTest::newRow("disk full") << m_t0 + 10 * kSecond << m_t0 + 40 * kSecond << false << true
                                   << QStringLiteral("The disk is full");
    }
    void failureLeavesNothing()
    {
        QFETCH(qint64, in);
        QFETCH(qint64, out);
        QFETCH(bool, folderIsFile);
        QFETCH(bool, diskFull);
        QFETCH(QString, error);
        ClipExporter exporter;
        exporter.setFolder(m_dir->path());
        QString folder = m_dir->path();
        if (folderIsFile) {
            // Even root cannot make a folder inside a file.
            QFile blocker(QDir(folder).filePath("blocker"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder = blocker.fileName() + "/clips";
        }
        ClipExportJob job;
        if (diskFull) {
            job.baseName = QStringLiteral("Till_full");
            QVERIFY(QFile::link(QStringLiteral("/dev/full"),
                                QDir(folder).filePath(QStringLiteral("Till_full.mp4.part"))));
        }
        job.camera = "Till";
        job.streamId = "12";
        job.gateway = m_gateway;
        job.in = in;
        job.out = out;
        job.folder = folder;
        for (const QVariant &c : chunks()) {
            const QVariantMap m = c.toMap();
            if (m.value("end").toLongLong() > in && m.value("start").toLongLong() < out)
                job.chunks.append(ClipChunk{m.value("start").toLongLong(),
                                            m.value("end").toLongLong(),
                                            m.value("url").toString()});
        }
        QSignalSpy finished(&exporter, &ClipExporter::finished);
        QVERIFY(exporter.start(job));
        QVERIFY(finished.wait(kDeadline));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY2(exporter.error().contains(error), qPrintable(exporter.error()));
        QVERIFY(exporter.files().isEmpty());
        QCOMPARE(filesLeft(), folderIsFile ? QStringList{"blocker"} : QStringList());
    }

    // A gateway that stops sending halfway through a recording: the export fails and says so.
    void brokenOffRecordingLeavesNothing()
    {
        QNetworkAccessManager network;
        QNetworkReply *reply =
            network.get(QNetworkRequest(QUrl(chunks().first().toMap().value("url").toString())));
        QSignalSpy fetched(reply, &QNetworkReply::finished);
        QVERIFY(fetched.wait(kDeadline));
        const QByteArray recording = reply->readAll();
        reply->deleteLater();
        QVERIFY(recording.size() > 100000);

        // Announces the whole recording, sends 40 % of it and hangs up.
        QTcpServer gateway;
        serve(gateway, recording, recording.size() * 2 / 5);
        ClipExporter exporter;
        exporter.setFolder(m_dir->path());
        QSignalSpy finished(&exporter, &ClipExporter::finished);
        const QString url = QStringLiteral("http://127.0.0.1:%1/12").arg(gateway.serverPort());
        QVERIFY(
            exporter.start("Till", "12", QString(), m_t0, m_t0 + kMinute,
                           {QVariantMap{{"start", m_t0}, {"end", m_t0 + kMinute}, {"url", url}}}));
        QVERIFY(finished.wait(kDeadline));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY2(exporter.error().contains(QStringLiteral("broke off")),
                 qPrintable(exporter.error()));
        QCOMPARE(filesLeft(), QStringList());
    }

    // A signing key others may read, or one that is no key, makes no export: the reason is the
    // export's outcome, and no file is written.
    void unusableKeyMakesNoExport_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("said");
        QTest::newRow("readable by others") << QByteArray() << 0644 << "mode 0644";
        QTest::newRow("corrupt") << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n") << 0600
                                 << "no Ed25519 private key";
    }

    void unusableKeyMakesNoExport()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, said);
        QTemporaryDir keys;
        const QString keyPath = QDir(keys.path()).filePath("export-key.pem");
        ClipExporter exporter;
        exporter.setKeyPath(keyPath);
        if (content.isEmpty()) {
            QVERIFY(exportRange(exporter, m_t0 + 20500, m_t0 + 25500)); // makes the key
            for (const QString &f : filesLeft())
                QVERIFY(QFile::remove(QDir(m_dir->path()).filePath(f)));
        } else {
            QFile file(keyPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }
        QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), mode_t(mode)) == 0);
        QVERIFY(!exportRange(exporter, m_t0 + 20500, m_t0 + 25500));
        QVERIFY2(exporter.error().contains(said), qPrintable(exporter.error()));
        QVERIFY(exporter.keyFingerprint().isEmpty());
        QCOMPARE(filesLeft(), QStringList());
    }

    // A chunk in a codec an MP4 file cannot hold is left out, and said so; the rest is exported.
    void chunkOfOtherCodecIsLeftOut()
    {
        const QString made = m_dir->filePath("ffv1.mkv");
        const Run ffmpeg =
            run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                           "testsrc=size=160x90:rate=5:duration=60", "-c:v", "ffv1", made});
        QVERIFY2(ffmpeg.code == 0, qPrintable(ffmpeg.out));
        QFile file(made);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray recording = file.readAll();
        file.remove();
        QTcpServer gateway;
        serve(gateway, recording, recording.size());

        QVariantList list{QVariantMap{
            {"start", m_t0 - kMinute},
            {"end", m_t0},
            {"url", QStringLiteral("http://127.0.0.1:%1/x").arg(gateway.serverPort())}}};
        list << chunks().first();
        ClipExporter exporter;
        exporter.setFolder(m_dir->path());
        QSignalSpy finished(&exporter, &ClipExporter::finished);
        QVERIFY(exporter.start("Till", "12", QString(), m_t0 - 30000, m_t0 + 30000, list));
        QVERIFY(finished.wait(kDeadline));
        QVERIFY2(finished.first().first().toBool(), qPrintable(exporter.error()));
        QCOMPARE(exporter.files().size(), 1);
        const double d = duration(probe(exporter.files().first()));
        QVERIFY2(qAbs(d - 30.0) <= 1.05, qPrintable(QString::number(d)));
        QCOMPARE(exporter.notes().size(), 1);
        QVERIFY2(exporter.notes().first().contains("ffv1 video, which an MP4 file cannot hold"),
                 qPrintable(exporter.notes().first()));
        QFile manifest(exporter.manifest());
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QVERIFY(manifest.readAll().contains("# Note: " + exporter.notes().first().toUtf8()));
    }

    // Cancel while the clip is being written: nothing is left behind.
    void cancelLeavesNothing()
    {
        ClipExporter exporter;
        exporter.setFolder(m_dir->path());
        exporter.setKeepGaps(true);
        connect(&exporter, &ClipExporter::progressChanged, &exporter, [&exporter] {
            if (exporter.progress() > 0)
                exporter.cancel();
        });
        QSignalSpy finished(&exporter, &ClipExporter::finished);
        QVERIFY(exporter.start(QStringLiteral("Till"), QStringLiteral("12"), m_gateway, m_t0,
                               m_t0 + 4 * kMinute, chunks()));
        QVERIFY(finished.wait(kDeadline));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(exporter.error(), QStringLiteral("The export was canceled."));
        QCOMPARE(filesLeft(), QStringList());
    }

    // Recorded histories exported from what the recorded page's index knows: each second once
    // (overlapping chunks joined where the first ends), the file as long as the manifest says,
    // every hole of the range in the manifest and, before, in the panel. Seconds after t0.
    void exportNamesEveryHole_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        QTest::addColumn<bool>("searchFails");  // the search of minute 2 failed
        QTest::addColumn<bool>("refusedKnown"); // chunk D was refused while played
        QTest::addColumn<QVector<double>>("durations");
        QTest::addColumn<QStringList>("holes");
        const auto hole = [this](const char *kind, int from, int to, const char *reason = "") {
            const auto utc = [this](int s) {
                return QDateTime::fromMSecsSinceEpoch(m_t0 + s * kSecond, Qt::UTC)
                    .toString("HH:mm:ss");
            };
            return QStringLiteral("# %1: %2 to %3 (UTC)%4").arg(kind, utc(from), utc(to), reason);
        };
        QTest::newRow("back to back")
            << "12" << 30 << 90 << false << false << QVector<double>{60} << QStringList{};
        QTest::newRow("overlapping by a minute")
            << "13" << 30 << 150 << false << false << QVector<double>{120} << QStringList{};
        QTest::newRow("a gap") << "12" << 90 << 210 << false << false << QVector<double>{30, 30}
                               << QStringList{hole("Not recorded", 120, 180)};
        QTest::newRow("a search that failed")
            << "12" << 90 << 210 << true << false << QVector<double>{30, 30}
            << QStringList{hole("Not searched", 120, 180, " (the gateway did not answer)")};
        QTest::newRow("a chunk refused (404)")
            << "12" << 210 << 390 << false << true << QVector<double>{30}
            << QStringList{hole("Not recorded", 240, 300),
                           hole("Unavailable", 300, 360, " (the gateway refused the recording)"),
                           hole("Not recorded", 360, 390)};
    }
    void exportNamesEveryHole()
    {
        QFETCH(QString, stream);
        QFETCH(int, in);
        QFETCH(int, out);
        QFETCH(bool, searchFails);
        QFETCH(bool, refusedKnown);
        QFETCH(QVector<double>, durations);
        QFETCH(QStringList, holes);
        QVariantList listed; // what searches answered, as the recorded page's index holds it
        for (const auto &m : stream == "12"
                                 ? QVector<QPair<int, int>>{{0, 1}, {1, 2}, {3, 4}, {5, 6}}
                                 : QVector<QPair<int, int>>{{0, 2}, {1, 3}})
            listed << QVariantMap{{"start", m_t0 + m.first * kMinute},
                                  {"end", m_t0 + m.second * kMinute}};
        RecordingIndex index;
        index.setStreamId(stream);
        index.addChunks(stream, m_t0 - kMinute, m_t0 + (searchFails ? 2 : 8) * kMinute, listed);
        if (searchFails) {
            index.addChunks(stream, m_t0 + 3 * kMinute, m_t0 + 8 * kMinute, listed);
            index.markFailed(stream, m_t0 + 2 * kMinute, m_t0 + 3 * kMinute);
        }
        if (refusedKnown)
            index.markUnavailable(stream, m_t0 + 5 * kMinute);

        ClipExporter exporter;
        exporter.setFolder(m_dir->path());
        exporter.setIndex(&index);
        QCOMPARE(exporter.holesOf(m_t0 + in * kSecond, m_t0 + out * kSecond).size(), holes.size());
        QSignalSpy finished(&exporter, &ClipExporter::finished);
        QVERIFY(exporter.exportRange("Till", m_gateway, m_t0 + in * kSecond, m_t0 + out * kSecond));
        QVERIFY(finished.wait(kDeadline));
        QVERIFY2(finished.first().first().toBool(), qPrintable(exporter.error()));
        QCOMPARE(exporter.files().size(), durations.size());
        QFile manifestFile(exporter.manifest());
        QVERIFY(manifestFile.open(QIODevice::ReadOnly));
        const QStringList manifest = QString::fromUtf8(manifestFile.readAll()).split('\n');
        QCOMPARE(manifest.filter(QRegularExpression("^# (Not |Unavailable)")), holes);
        for (int i = 0; i < durations.size(); ++i) {
            const QString file = exporter.files().at(i);
            // Within one keyframe interval (1 s) of the range, each time stamp once.
            const double d = duration(probe(file));
            QVERIFY2(qAbs(d - durations.at(i)) <= 1.05, qPrintable(QString::number(d)));
            const QVector<double> times = videoTimes(file);
            QVERIFY(times.size() > 20 * durations.at(i));
            for (int k = 1; k < times.size(); ++k)
                QVERIFY2(times.at(k) > times.at(k - 1), qPrintable(QString::number(times.at(k))));
            // The manifest's times of the file are the times it holds.
            const QStringList held = manifest.filter("# In " + QFileInfo(file).fileName() + ": ")
                                         .value(0)
                                         .section(": ", 1)
                                         .chopped(6)
                                         .split(" to ");
            QCOMPARE(held.size(), 2);
            const double listedSeconds =
                QDateTime::fromString(held.at(0), Qt::ISODateWithMs)
                    .msecsTo(QDateTime::fromString(held.at(1), Qt::ISODateWithMs)) /
                1000.0;
            QVERIFY2(qAbs(listedSeconds - d) <= 0.1, qPrintable(held.join(" to ")));
        }
    }

    void cleanupTestCase() { m_server.reset(); }
};

QTEST_GUILESS_MAIN(TestClipExport)
#include "tst_clipexport.moc"
