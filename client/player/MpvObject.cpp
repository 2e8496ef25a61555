#include "MpvObject.h"

#include "MpvNode.h"
#include "MpvRenderer.h"
#include "RepaintPacer.h"
#include "StreamAddress.h"
#include "ThreadHandOver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QUrl>

#include <utility>

namespace {

void registerMpvObject()
{
    qmlRegisterType<MpvObject>("Native", 1, 0, "MpvObject");
}

// libmpv's wakeup callback posts this; the item then drains the player's events.
constexpr QEvent::Type kMpvEventsPending = QEvent::User;

// Whether the player is idle. libmpv's "idle" is the option that allows idling (always "yes"
// here, which would read as idle for ever); the state itself is "idle-active".
constexpr char kIdleState[] = "idle-active";

template <typename Signal> using SignalTable = QHash<QByteArray, Signal>;

const SignalTable<void (MpvObject::*)(bool)> &flagSignals()
{
    static const SignalTable<void (MpvObject::*)(bool)> table{
        {kIdleState, &MpvObject::idleChanged},
        {"mute", &MpvObject::mutedChanged},
        {"pause", &MpvObject::pausedChanged},
        {"paused-for-cache", &MpvObject::pausedForCacheChanged},
        {"seekable", &MpvObject::seekableChanged},
    };
    return table;
}

const SignalTable<void (MpvObject::*)(int)> &intSignals()
{
    static const SignalTable<void (MpvObject::*)(int)> table{
        {"chapter", &MpvObject::chapterChanged},
        {"chapter-list/count", &MpvObject::chapterListCountChanged},
        {"decoder-frame-drop-count", &MpvObject::decoderFrameDropCountChanged},
        {"dheight", &MpvObject::dheightChanged},
        {"dwidth", &MpvObject::dwidthChanged},
        {"estimated-frame-count", &MpvObject::estimatedFrameCountChanged},
        {"estimated-frame-number", &MpvObject::estimatedFrameNumberChanged},
        {"frame-drop-count", &MpvObject::frameDropCountChanged},
        {"playlist-pos", &MpvObject::playlistPosChanged},
        {"playlist/count", &MpvObject::playlistCountChanged},
        {"vo-delayed-frame-count", &MpvObject::voDelayedFrameCountChanged},
        {"volume", &MpvObject::volumeChanged},
    };
    return table;
}

const SignalTable<void (MpvObject::*)(double)> &doubleSignals()
{
    static const SignalTable<void (MpvObject::*)(double)> table{
        {"audio-bitrate", &MpvObject::audioBitrateChanged},
        {"avsync", &MpvObject::avsyncChanged},
        {"container-fps", &MpvObject::containerFpsChanged},
        {"estimated-display-fps", &MpvObject::estimatedDisplayFpsChanged},
        {"estimated-vf-fps", &MpvObject::estimatedVfFpsChanged},
        {"fps", &MpvObject::fpsChanged},
        {"speed", &MpvObject::speedChanged},
        {"video-bitrate", &MpvObject::videoBitrateChanged},
    };
    return table;
}

const SignalTable<void (MpvObject::*)(const QString &)> &stringSignals()
{
    static const SignalTable<void (MpvObject::*)(const QString &)> table{
        {"audio-codec", &MpvObject::audioCodecChanged},
        {"audio-codec-name", &MpvObject::audioCodecNameChanged},
        {"filename", &MpvObject::filenameChanged},
        {"file-format", &MpvObject::fileFormatChanged},
        {"file-size", &MpvObject::fileSizeChanged},
        {"format", &MpvObject::formatChanged},
        {"hwdec", &MpvObject::hwdecChanged},
        {"hwdec-current", &MpvObject::hwdecCurrentChanged},
        {"hwdec-interop", &MpvObject::hwdecInteropChanged},
        {"media-title", &MpvObject::mediaTitleChanged},
        {"path", &MpvObject::pathChanged},
        {"video-codec", &MpvObject::videoCodecChanged},
        {"video-format", &MpvObject::videoFormatChanged},
    };
    return table;
}

// The observed player properties, in the order they are registered with the player.
const std::pair<const char *, mpv_format> kObserved[] = {
    {kIdleState, MPV_FORMAT_FLAG},
    {"mute", MPV_FORMAT_FLAG},
    {"pause", MPV_FORMAT_FLAG},
    {"paused-for-cache", MPV_FORMAT_FLAG},
    {"seekable", MPV_FORMAT_FLAG},
    {"chapter", MPV_FORMAT_INT64},
    {"chapter-list/count", MPV_FORMAT_INT64},
    {"decoder-frame-drop-count", MPV_FORMAT_INT64},
    {"dheight", MPV_FORMAT_INT64},
    {"dwidth", MPV_FORMAT_INT64},
    {"estimated-frame-count", MPV_FORMAT_INT64},
    {"estimated-frame-number", MPV_FORMAT_INT64},
    {"frame-drop-count", MPV_FORMAT_INT64},
    {"playlist-pos", MPV_FORMAT_INT64},
    {"playlist/count", MPV_FORMAT_INT64},
    {"vo-delayed-frame-count", MPV_FORMAT_INT64},
    {"volume", MPV_FORMAT_INT64},
    {"audio-bitrate", MPV_FORMAT_DOUBLE},
    {"avsync", MPV_FORMAT_DOUBLE},
    {"container-fps", MPV_FORMAT_DOUBLE},
    {"duration", MPV_FORMAT_DOUBLE},
    {"estimated-display-fps", MPV_FORMAT_DOUBLE},
    {"estimated-vf-fps", MPV_FORMAT_DOUBLE},
    {"fps", MPV_FORMAT_DOUBLE},
    {"speed", MPV_FORMAT_DOUBLE},
    {"time-pos", MPV_FORMAT_DOUBLE},
    {"video-bitrate", MPV_FORMAT_DOUBLE},
    {"audio-codec", MPV_FORMAT_STRING},
    {"audio-codec-name", MPV_FORMAT_STRING},
    {"filename", MPV_FORMAT_STRING},
    {"file-format", MPV_FORMAT_STRING},
    {"file-size", MPV_FORMAT_STRING},
    {"format", MPV_FORMAT_STRING},
    {"hwdec", MPV_FORMAT_STRING},
    {"hwdec-current", MPV_FORMAT_STRING},
    {"hwdec-interop", MPV_FORMAT_STRING},
    {"media-title", MPV_FORMAT_STRING},
    {"path", MPV_FORMAT_STRING},
    {"video-codec", MPV_FORMAT_STRING},
    {"video-format", MPV_FORMAT_STRING},
};

QString endFileReasonText(int reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return QStringLiteral("eof");
    case MPV_END_FILE_REASON_STOP:
        return QStringLiteral("stop");
    case MPV_END_FILE_REASON_QUIT:
        return QStringLiteral("quit");
    case MPV_END_FILE_REASON_ERROR:
        return QStringLiteral("error");
    case MPV_END_FILE_REASON_REDIRECT:
        return QStringLiteral("redirect");
    }
    return QStringLiteral("unknown");
}

} // namespace
Q_COREAPP_STARTUP_FUNCTION(registerMpvObject)

MpvObject::MpvObject(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , mpv_gl(std::make_shared<MpvRenderSlot>())
    , m_rendererChoice(QSettings().value(QStringLiteral("Video/renderer")).toString().trimmed())
{
    if (!createPlayer())
        return;
    setOption(QStringLiteral("audio-client-name"), QStringLiteral("ardix"));
    setOption(QStringLiteral("hwdec"), QStringLiteral("auto"));
    connect(this, &MpvObject::mpvUpdated, this, &MpvObject::doUpdate, Qt::QueuedConnection);
    m_reportTimer.setSingleShot(true);
    m_reportTimer.setInterval(kReportAfterEndMs);
    connect(&m_reportTimer, &QTimer::timeout, this, &MpvObject::reportFailure);
    connect(&m_probe, &RtspProbe::finished, this, &MpvObject::noteProbe);
    observeProperties();
    connect(this, &MpvObject::idleChanged, this, &MpvObject::updateState);
    connect(this, &MpvObject::pausedChanged, this, &MpvObject::updateState);
    mpv_set_wakeup_callback(mpv.get(), &MpvObject::onWakeup, this);
    // The scene graph's render thread takes the player over in createRenderer.
    ThreadHandOver::release(this);
}

MpvObject::~MpvObject()
{
    if (!mpv)
        return;
    // Both callbacks name this item; libmpv serialises clearing them with their calls, so after
    // these two lines no libmpv thread can reach the item any more. The render context and the
    // player themselves go with the renderer, on the render thread, where no frame can be
    // drawing with them.
    mpv_set_wakeup_callback(mpv.get(), nullptr, nullptr);
    if (mpv_gl->context)
        mpv_render_context_set_update_callback(mpv_gl->context, nullptr, nullptr);
}

bool MpvObject::createPlayer()
{
    MpvHandle handle = createMpvHandle();
    if (!handle) {
        qWarning() << "could not create mpv context";
        return false;
    }
    // Video only ever goes to this item's render context, never to a window of libmpv's own,
    // also while the item has not been drawn yet.
    mpv_set_option_string(handle.get(), "vo", "libmpv");
    // A cell needs none of the player's built-in scripts (statistics page, console, stream
    // site lookup, profile switching); each would cost an interpreter thread per cell.
    for (const char *script :
         {"load-stats-overlay", "load-osd-console", "load-auto-profiles", "ytdl", "load-scripts"})
        mpv_set_option_string(handle.get(), script, "no");
    if (mpv_initialize(handle.get()) < 0) {
        qWarning() << "could not initialize mpv context";
        return false;
    }
    // Failures are told apart by what FFmpeg and mpv say of them; warnings are enough (an
    // HTTP status arrives as one) and keep a cell that plays quiet.
    mpv_request_log_messages(handle.get(), "warn");
    mpv = std::move(handle);
    return true;
}

void MpvObject::observeProperties()
{
    for (const auto &[name, format] : kObserved)
        mpv_observe_property(mpv.get(), 0, name, format);
}

QQuickFramebufferObject::Renderer *MpvObject::createRenderer() const
{
    // The render thread, while the GUI thread waits in the scene graph's synchronisation.
    ThreadHandOver::acquire(this);
    window()->setPersistentOpenGLContext(true);
    window()->setPersistentSceneGraph(true);
    return new MpvRenderer(const_cast<MpvObject *>(this), m_rendererChoice);
}

void MpvObject::onWakeup(void *context)
{
    // Called on a libmpv thread: only post, the item drains the events on its own thread. The
    // player wakes us for each of its events, several per frame; one posted drain that has not
    // run yet takes them all.
    auto *item = static_cast<MpvObject *>(context);
    if (item->m_drainPosted.exchange(true))
        return;
    auto *event = new QEvent(kMpvEventsPending);
    ThreadHandOver::release(event); // the event goes to the GUI thread through Qt's queue
    QCoreApplication::postEvent(item, event);
}

void MpvObject::onRenderUpdate(void *context)
{
    // Called on a libmpv thread; the queued connection to doUpdate moves the repaint over.
    emit static_cast<MpvObject *>(context)->mpvUpdated();
}

bool MpvObject::event(QEvent *event)
{
    ThreadHandOver::acquire(event); // taken over from the thread that posted it, if another
    if (event->type() == kMpvEventsPending) {
        // Cleared before draining: an event queued from here on posts a drain of its own.
        m_drainPosted.store(false);
        on_mpv_events();
        return true;
    }
    return QQuickFramebufferObject::event(event);
}

void MpvObject::on_mpv_events()
{
    while (mpv) {
        const mpv_event *event = mpv_wait_event(mpv.get(), 0);
        if (event->event_id == MPV_EVENT_NONE || event->event_id == MPV_EVENT_SHUTDOWN)
            return;
        handleEvent(*event);
    }
}

void MpvObject::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
        if (m_reportTimer.isActive() || m_probe.running()) {
            m_reportTimer.stop();
            m_probe.stop();
            reportFailure();
        }
        m_failureLogged = false;
        m_endedWithError = false;
        m_failureWhy.clear();
        const bool hadFailure = !m_failure.kind().isEmpty();
        // A load that fails at once (a refused connection) may be over before its start is
        // drained, its path gone: it is then the address loaded last.
        const QString path = getProperty(QStringLiteral("path")).toString();
        m_failure.started(path.isEmpty() ? m_lastLoaded : path);
        noteFailure(hadFailure, QString());
        emit fileStarted();
        emit entryStarted(static_cast<mpv_event_start_file *>(event.data)->playlist_entry_id);
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            const QString why = QStringLiteral("the load ended: %1")
                                    .arg(QString::fromUtf8(mpv_error_string(end->error)));
            m_endedWithError = true;
            if (m_failureWhy.isEmpty())
                m_failureWhy = why;
            noteFailure(m_failure.noteError(end->error, kRtspTimeoutMs), why);
            if (m_failure.wantsProbe())
                m_probe.start(m_failure.address(), kProbeTimeoutMs);
            m_reportTimer.start();
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            noteFailure(
                m_failure.noteEndOfFile(),
                QStringLiteral("the stream ended after %1 s of video").arg(m_position, 0, 'f', 1));
        }
        // A stopped load is no failure, unless something told one before (a cell gives up on
        // a stream that cannot be decoded).
        if (end->reason != MPV_END_FILE_REASON_ERROR && !m_failure.kind().isEmpty())
            m_reportTimer.start();
        emit fileEnded(endFileReasonText(end->reason));
        emit entryEnded(end->playlist_entry_id, endFileReasonText(end->reason),
                        end->reason == MPV_END_FILE_REASON_ERROR
                            ? QString::fromUtf8(mpv_error_string(end->error))
                            : QString());
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        emit fileLoaded();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(*static_cast<mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        noteFailure(m_failure.notePicture(), QString());
        emit playbackRestarted();
        break;
    case MPV_EVENT_LOG_MESSAGE:
        handleLogMessage(*static_cast<mpv_event_log_message *>(event.data));
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata != 0) {
            // Only a frame request: without video (none yet, or audio alone) it fails.
            const auto *reply = static_cast<const mpv_event_command *>(event.data);
            emit frameArrived(event.reply_userdata,
                              event.error >= 0 && reply ? frameOf(reply->result) : QImage());
        }
        break;
    case MPV_EVENT_NONE:
    case MPV_EVENT_SHUTDOWN:
    case MPV_EVENT_GET_PROPERTY_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
#if MPV_ENABLE_DEPRECATED
    case MPV_EVENT_IDLE:
    case MPV_EVENT_TICK:
#endif
    case MPV_EVENT_CLIENT_MESSAGE:
    case MPV_EVENT_VIDEO_RECONFIG:
    case MPV_EVENT_AUDIO_RECONFIG:
    case MPV_EVENT_SEEK:
    case MPV_EVENT_QUEUE_OVERFLOW:
    case MPV_EVENT_HOOK:
        break;
    }
}

void MpvObject::handleLogMessage(const mpv_event_log_message &message)
{
    // A stream that cannot be decoded says so many times a second: once explained, the rest of
    // its messages are not looked at.
    if (!m_failure.kind().isEmpty() && !m_failure.guessed())
        return;
    const QString text = QString::fromUtf8(message.text).trimmed();
    noteFailure(m_failure.noteMessage(text),
                QStringLiteral("%1: %2").arg(QString::fromUtf8(message.prefix), text));
}

void MpvObject::noteFailure(bool changed, const QString &why)
{
    if (!changed)
        return;
    // Logged once the load has ended: what a load's first moments say (a decoder waiting for
    // its first keyframe) may be undone by its picture.
    if (!m_failure.kind().isEmpty())
        m_failureWhy = why;
    emit failureChanged(m_failure.kind());
}

void MpvObject::noteProbe(const QString &verdict)
{
    const QUrl url(m_failure.address());
    const QString server = QStringLiteral("%1:%2").arg(url.host()).arg(url.port(554));
    const QHash<QString, QString> said{
        {RtspProbe::refused, QStringLiteral("%1 refuses the connection")},
        {RtspProbe::notRtsp, QStringLiteral("%1 answers no RTSP")},
        {RtspProbe::noAnswer, QStringLiteral("%1 does not answer")},
    };
    noteFailure(m_failure.noteProbe(verdict), said.value(verdict).arg(server));
    if (!m_reportTimer.isActive())
        reportFailure();
}

void MpvObject::reportFailure()
{
    // The probe's answer comes first, or the next load's start.
    if (m_failureLogged || m_probe.running() || (m_failure.kind().isEmpty() && !m_endedWithError))
        return;
    m_failureLogged = true;
    const QString kind = m_failure.kind().isEmpty() ? StreamFailure::unexplained : m_failure.kind();
    // mpv names the address in its messages ("Failed to open rtsp://user:pass@..."), so they
    // are logged without passwords, as every address is.
    qWarning().noquote() << "Stream failure:" << kind << "-"
                         << StreamAddress::redacted(m_failureWhy);
}

void MpvObject::handlePropertyChange(const mpv_event_property &property)
{
    const QByteArray name(property.name);
    switch (property.format) {
    case MPV_FORMAT_DOUBLE: {
        const double value = *static_cast<double *>(property.data);
        if (name == "time-pos") {
            m_position = value;
            emit positionChanged(value);
        } else if (name == "duration") {
            m_duration = value;
            emit durationChanged(value);
        } else if (auto signal = doubleSignals().value(name)) {
            emit(this->*signal)(value);
        }
        break;
    }
    case MPV_FORMAT_FLAG:
        if (auto signal = flagSignals().value(name))
            emit(this->*signal)(*static_cast<int *>(property.data) != 0);
        break;
    // The event carries the new value: asking the player again would wait for its core, on the
    // GUI thread, for every frame of every cell.
    case MPV_FORMAT_INT64:
        if (auto signal = intSignals().value(name))
            emit(this->*signal)(static_cast<int>(*static_cast<int64_t *>(property.data)));
        break;
    case MPV_FORMAT_STRING:
        if (auto signal = stringSignals().value(name))
            emit(this->*signal)(QString::fromUtf8(*static_cast<char **>(property.data)));
        break;
    default:
        // No value: the property became unavailable.
        break;
    }
}

void MpvObject::setProperty(const QString &name, const QVariant &value)
{
    if (!mpv)
        return;
    MpvNode node(value);
    mpv_set_property(mpv.get(), name.toUtf8().constData(), MPV_FORMAT_NODE, node.get());
}

QVariant MpvObject::getProperty(const QString &name)
{
    if (!mpv)
        return {};
    mpv_node node;
    if (mpv_get_property(mpv.get(), name.toUtf8().constData(), MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant value = MpvNode::toVariant(node);
    mpv_free_node_contents(&node);
    return value;
}

void MpvObject::setOption(const QString &name, const QVariant &value)
{
    if (!mpv)
        return;
    // An option without a value is given as on mpv's command line, "no-cache" or a bare
    // "fullscreen"; libmpv knows only the option's own name and refuses those forms. An empty
    // text is a value and goes as it is: "no-correct-pts" = "" stays refused, so the recorded
    // page's frame rate, chosen at start, does not override the recordings' own time stamps.
    const bool bare = value.userType() == QMetaType::Nullptr ||
                      (value.isNull() && value.userType() != QMetaType::QString);
    const bool negated = bare && name.startsWith(QLatin1String("no-"));
    const QString option = negated ? name.mid(3) : name;
    const QVariant given = !bare ? value : QVariant(QLatin1String(negated ? "no" : "yes"));
    MpvNode node(given);
    const int error =
        mpv_set_option(mpv.get(), option.toUtf8().constData(), MPV_FORMAT_NODE, node.get());
    if (error < 0)
        qWarning().noquote() << "mpv refused option" << name << "=" << value.toString() << ":"
                             << mpv_error_string(error);
}

void MpvObject::setOptionNoParam(const QString &name)
{
    setOption(name, QVariant());
}

void MpvObject::command(const QVariant &params)
{
    commandResult(params);
}

QVariant MpvObject::commandResult(const QVariant &params)
{
    if (!mpv)
        return {};
    const QVariantList list = params.toList();
    if (list.size() > 1 &&
        (list.first() == QLatin1String("loadfile") || list.first() == QLatin1String("loadlist")) &&
        refusesToLoad(list.at(1)))
        return {};
    MpvNode node(params);
    mpv_node result;
    if (mpv_command_node(mpv.get(), node.get(), &result) < 0)
        return {};
    QVariant answer = MpvNode::toVariant(result);
    mpv_free_node_contents(&result);
    // A command that answers nothing still succeeded.
    return answer.isValid() ? answer : QVariant(true);
}

QImage MpvObject::currentFrame()
{
    if (!mpv)
        return {};
    MpvNode node(QVariantList{QStringLiteral("screenshot-raw"), QStringLiteral("video")});
    mpv_node result;
    if (mpv_command_node(mpv.get(), node.get(), &result) < 0)
        return {};
    const QImage frame = frameOf(result);
    mpv_free_node_contents(&result);
    return frame;
}

quint64 MpvObject::requestFrame()
{
    if (!mpv)
        return 0;
    // Replies of other commands carry 0: frame requests are numbered from 1 up.
    const quint64 request = ++m_lastFrameRequest;
    MpvNode node(QVariantList{QStringLiteral("screenshot-raw"), QStringLiteral("video")});
    const int error = mpv_command_node_async(mpv.get(), request, node.get());
    if (error < 0) {
        qWarning() << "The player took no frame request:" << mpv_error_string(error);
        return 0;
    }
    return request;
}

QImage MpvObject::frameOf(const mpv_node &result)
{
    qint64 width = 0, height = 0, stride = 0;
    QByteArray format;
    const mpv_byte_array *data = nullptr;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list *map = result.u.list;
        for (int i = 0; i < map->num; ++i) {
            const QByteArray key(map->keys[i]);
            const mpv_node &value = map->values[i];
            if (value.format == MPV_FORMAT_INT64 && key == "w")
                width = value.u.int64;
            else if (value.format == MPV_FORMAT_INT64 && key == "h")
                height = value.u.int64;
            else if (value.format == MPV_FORMAT_INT64 && key == "stride")
                stride = value.u.int64;
            else if (value.format == MPV_FORMAT_STRING && key == "format")
                format = value.u.string;
            else if (value.format == MPV_FORMAT_BYTE_ARRAY && key == "data")
                data = value.u.ba;
        }
    }
    // "bgr0" is the player's default: 4 bytes a pixel, blue first, which is Qt's RGB32 in
    // memory on little-endian machines.
    if (data && format == "bgr0" && width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
        stride >= width * 4 && data->size >= size_t(stride * height)) {
        return QImage(static_cast<const uchar *>(data->data), int(width), int(height), int(stride),
                      QImage::Format_RGB32)
            .copy();
    }
    qWarning() << "The player gave no usable frame:" << format << width << "x" << height;
    return {};
}

QString MpvObject::getPlaylistFilename(int playlistIndex)
{
    return getProperty(QStringLiteral("playlist/%1/filename").arg(playlistIndex)).toString();
}

QString MpvObject::getPlaylistTitle(int playlistIndex)
{
    return getProperty(QStringLiteral("playlist/%1/title").arg(playlistIndex)).toString();
}

QString MpvObject::getChapterTitle(int chapterIndex)
{
    return getProperty(QStringLiteral("chapter-list/%1/title").arg(chapterIndex)).toString();
}

double MpvObject::getChapterTime(int chapterIndex)
{
    return getProperty(QStringLiteral("chapter-list/%1/time").arg(chapterIndex)).toDouble();
}

void MpvObject::loadFile(const QVariant &urls)
{
    const bool isList =
        urls.userType() == QMetaType::QStringList || urls.userType() == QMetaType::QVariantList;
    if (!isList && urls.canConvert<QString>()) {
        qDebug() << "loadFile:" << StreamAddress::redacted(urls.toString());
    } else if (urls.canConvert<QStringList>()) {
        qDebug() << "loadFile:";
        for (const QString &url : urls.toStringList())
            qDebug().nospace() << "  " << StreamAddress::redacted(url);
    }
    if (refusesToLoad(urls))
        return;
    if (mpv && !mpv_gl->context) {
        // Without a render context the video output cannot start and the file would end at
        // once; the renderer loads it as soon as the item's first frame made one.
        m_pendingLoad = urls;
        return;
    }
    loadAddresses(urls);
}

void MpvObject::loadPendingFile()
{
    const QVariant urls = std::exchange(m_pendingLoad, QVariant());
    if (urls.isValid())
        loadAddresses(urls);
}

void MpvObject::loadAddresses(const QVariant &urls)
{
    const bool isList =
        urls.userType() == QMetaType::QStringList || urls.userType() == QMetaType::QVariantList;
    if (!isList) {
        loadAddress(urls.toString(), QStringLiteral("replace"));
        return;
    }
    // loadfile takes one address: the first replaces what plays, the others follow it.
    const QStringList addresses = urls.toStringList();
    for (int i = 0; i < addresses.size(); ++i)
        loadAddress(addresses.at(i), i == 0 ? QStringLiteral("replace") : QStringLiteral("append"));
}

void MpvObject::loadAddress(const QString &address, const QString &flag)
{
    m_lastLoaded = address;
    if (!StreamAddress::isRtsp(address)) {
        command(QVariantList{QStringLiteral("loadfile"), address, flag});
        return;
    }
    // mpv leaves FFmpeg's RTSP socket timeout unset (its network-timeout would mean seconds to
    // the old RTSP demuxer and put it in listening mode), so a camera that accepts the
    // connection but never answers would hold the load for ever. FFmpeg 5 takes the timeout in
    // microseconds. Given with this load only, next to the options the cell already set (the
    // low-latency profile's "fflags=+nobuffer").
    QStringList lavf;
    const QVariantMap current = getProperty(QStringLiteral("options/demuxer-lavf-o")).toMap();
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (it.key() != QLatin1String("timeout"))
            lavf << it.key() + QLatin1Char('=') + it.value().toString();
    }
    lavf << QStringLiteral("timeout=%1").arg(qint64(kRtspTimeoutMs) * 1000);
    const QVariantMap options{{QStringLiteral("demuxer-lavf-o"), lavf.join(QLatin1Char(','))}};
    command(QVariantList{QStringLiteral("loadfile"), address, flag, options});
}

void MpvObject::seek(double pos)
{
    command(QVariantList{QStringLiteral("seek"), pos, QStringLiteral("absolute")});
}

void MpvObject::play()
{
    if (getProperty(QLatin1String(kIdleState)).toBool() &&
        getProperty(QStringLiteral("playlist/count")).toInt() > 0) {
        // After the last entry has ended the player reports no current entry (-1); selecting
        // that again would do nothing, so the playlist starts over from its first entry.
        const qlonglong current = getProperty(QStringLiteral("playlist-pos")).toLongLong();
        setProperty(QStringLiteral("playlist-pos"), qMax(current, qlonglong(0)));
    }
    if (!playingNow())
        setProperty(QStringLiteral("pause"), false);
}

void MpvObject::pause()
{
    if (playingNow())
        setProperty(QStringLiteral("pause"), true);
}

// Decided on the player's state as it is now, not on isPlaying: that follows the player's
// change events, so a second press that comes before the first one's pause was reported (Space
// twice in quick succession) would otherwise pause again instead of resuming.
void MpvObject::playPause()
{
    if (!playingNow())
        play();
    else
        setProperty(QStringLiteral("pause"), true);
}

bool MpvObject::playingNow()
{
    return !getProperty(QLatin1String(kIdleState)).toBool() &&
           !getProperty(QStringLiteral("pause")).toBool();
}

void MpvObject::updateState()
{
    const bool playing = playingNow();
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged(playing);
}

void MpvObject::reinitRenderer()
{
    if (mpv)
        mpv_set_option_string(mpv.get(), "stop-playback-on-init-failure", "no");
    if (window())
        window()->update();
}

void MpvObject::doUpdate()
{
    RepaintPacer::shared().request(this);
}

bool MpvObject::enableAudio()
{
    return m_enableAudio;
}

void MpvObject::setEnableAudio(bool value)
{
    if (value != m_enableAudio) {
        m_enableAudio = value;
        emit enableAudioChanged(value);
    }
    if (!value)
        setOption(QStringLiteral("ao"), QStringLiteral("null"));
}

void MpvObject::setNetworkOnly(bool value)
{
    if (value == m_networkOnly)
        return;
    m_networkOnly = value;
    emit networkOnlyChanged(value);
}

bool MpvObject::refusesToLoad(const QVariant &urls)
{
    if (!m_networkOnly)
        return false;
    const QStringList addresses =
        urls.canConvert<QStringList>() && urls.userType() != QMetaType::QString
            ? urls.toStringList()
            : QStringList(urls.toString());
    for (const QString &address : addresses) {
        if (!StreamAddress::isNetworkAddress(address)) {
            qWarning() << "Refused to play, not a network stream address:"
                       << StreamAddress::redacted(address);
            emit loadRefused(address);
            return true;
        }
    }
    return false;
}

bool MpvObject::isPlaying()
{
    return m_isPlaying;
}

double MpvObject::duration()
{
    return m_duration;
}

double MpvObject::position()
{
    return m_position;
}

bool MpvObject::idle()
{
    return getProperty(QLatin1String(kIdleState)).toBool();
}

bool MpvObject::muted()
{
    return getProperty(QStringLiteral("mute")).toBool();
}

void MpvObject::set_muted(bool value)
{
    setProperty(QStringLiteral("mute"), value);
}

bool MpvObject::paused()
{
    return getProperty(QStringLiteral("pause")).toBool();
}

void MpvObject::set_paused(bool value)
{
    setProperty(QStringLiteral("pause"), value);
}

bool MpvObject::pausedForCache()
{
    return getProperty(QStringLiteral("paused-for-cache")).toBool();
}

bool MpvObject::seekable()
{
    return getProperty(QStringLiteral("seekable")).toBool();
}

int MpvObject::chapter()
{
    return getProperty(QStringLiteral("chapter")).toInt();
}

int MpvObject::chapterListCount()
{
    return getProperty(QStringLiteral("chapter-list/count")).toInt();
}

int MpvObject::decoderFrameDropCount()
{
    return getProperty(QStringLiteral("decoder-frame-drop-count")).toInt();
}

int MpvObject::dheight()
{
    return getProperty(QStringLiteral("dheight")).toInt();
}

int MpvObject::dwidth()
{
    return getProperty(QStringLiteral("dwidth")).toInt();
}

int MpvObject::estimatedFrameCount()
{
    return getProperty(QStringLiteral("estimated-frame-count")).toInt();
}

void MpvObject::set_estimatedFrameCount(int value)
{
    setProperty(QStringLiteral("estimated-frame-count"), value);
}

int MpvObject::estimatedFrameNumber()
{
    return getProperty(QStringLiteral("estimated-frame-number")).toInt();
}

void MpvObject::set_estimatedFrameNumber(int value)
{
    setProperty(QStringLiteral("estimated-frame-number"), value);
}

int MpvObject::frameDropCount()
{
    return getProperty(QStringLiteral("frame-drop-count")).toInt();
}

int MpvObject::playlistPos()
{
    return getProperty(QStringLiteral("playlist-pos")).toInt();
}

void MpvObject::set_playlistPos(int value)
{
    setProperty(QStringLiteral("playlist-pos"), value);
}

int MpvObject::playlistCount()
{
    return getProperty(QStringLiteral("playlist/count")).toInt();
}

int MpvObject::voDelayedFrameCount()
{
    return getProperty(QStringLiteral("vo-delayed-frame-count")).toInt();
}

void MpvObject::set_voDelayedFrameCount(int value)
{
    setProperty(QStringLiteral("vo-delayed-frame-count"), value);
}

int MpvObject::volume()
{
    return getProperty(QStringLiteral("volume")).toInt();
}

void MpvObject::set_volume(int value)
{
    setProperty(QStringLiteral("volume"), value);
}

double MpvObject::audioBitrate()
{
    return getProperty(QStringLiteral("audio-bitrate")).toDouble();
}

double MpvObject::avsync()
{
    return getProperty(QStringLiteral("avsync")).toDouble();
}

double MpvObject::containerFps()
{
    return getProperty(QStringLiteral("container-fps")).toDouble();
}

double MpvObject::estimatedDisplayFps()
{
    return getProperty(QStringLiteral("estimated-display-fps")).toDouble();
}

double MpvObject::estimatedVfFps()
{
    return getProperty(QStringLiteral("estimated-vf-fps")).toDouble();
}

double MpvObject::fps()
{
    return getProperty(QStringLiteral("fps")).toDouble();
}

double MpvObject::speed()
{
    return getProperty(QStringLiteral("speed")).toDouble();
}

void MpvObject::set_speed(double value)
{
    setProperty(QStringLiteral("speed"), value);
}

double MpvObject::videoBitrate()
{
    return getProperty(QStringLiteral("video-bitrate")).toDouble();
}

QString MpvObject::audioCodec()
{
    return getProperty(QStringLiteral("audio-codec")).toString();
}

QString MpvObject::audioCodecName()
{
    return getProperty(QStringLiteral("audio-codec-name")).toString();
}

QString MpvObject::filename()
{
    return getProperty(QStringLiteral("filename")).toString();
}

QString MpvObject::fileFormat()
{
    return getProperty(QStringLiteral("file-format")).toString();
}

QString MpvObject::fileSize()
{
    return getProperty(QStringLiteral("file-size")).toString();
}

QString MpvObject::format()
{
    return getProperty(QStringLiteral("format")).toString();
}

QString MpvObject::hwdec()
{
    return getProperty(QStringLiteral("hwdec")).toString();
}

QString MpvObject::hwdecCurrent()
{
    return getProperty(QStringLiteral("hwdec-current")).toString();
}

QString MpvObject::hwdecInterop()
{
    return getProperty(QStringLiteral("hwdec-interop")).toString();
}

QString MpvObject::mediaTitle()
{
    return getProperty(QStringLiteral("media-title")).toString();
}

QString MpvObject::path()
{
    return getProperty(QStringLiteral("path")).toString();
}

QString MpvObject::videoCodec()
{
    return getProperty(QStringLiteral("video-codec")).toString();
}

QString MpvObject::videoFormat()
{
    return getProperty(QStringLiteral("video-format")).toString();
}
