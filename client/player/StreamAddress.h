#pragma once

#include <QString>
#include <QStringList>

// Tells the network addresses a camera cell may hand to the player from everything else the
// player would also open (local files, devices, its own special protocols such as "av://" or
// "edl://").
class StreamAddress
{
public:
    // The schemes of network streams, lower case.
    static const QStringList &networkSchemes();
    // True for an absolute URL with one of the network schemes and a host.
    static bool isNetworkAddress(const QString &address);
    // The text with the password of every address in it replaced by "***"
    // ("rtsp://user:***@host:8554/live"), for logs and screens; the user name stays, to tell
    // which account a camera refused. Works on whole log lines and on malformed addresses.
    static QString redacted(const QString &text);
    // True for an "rtsp" or "rtsps" address.
    static bool isRtsp(const QString &address);
};
