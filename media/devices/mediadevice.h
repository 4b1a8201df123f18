#pragma once

#include <QObject>
#include <QString>

namespace media {

// A media-control device as the conversion drives it: properties set by name,
// commands issued by name, and two events delivered on the user-interface
// thread. A command that fails raises nothing and leaves the device as it was;
// lastCommandSucceeded() tells the caller whether the last one worked.
class MediaDevice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(bool Notify READ notify WRITE setNotify)
    Q_PROPERTY(bool Wait READ wait WRITE setWait)
    Q_PROPERTY(bool Shareable READ shareable WRITE setShareable)
    Q_PROPERTY(qint32 TimeFormat READ timeFormat WRITE setTimeFormat)
    Q_PROPERTY(qint16 UpdateInterval READ updateInterval WRITE setUpdateInterval)
    Q_PROPERTY(qint32 Length READ length)

public:
    static constexpr qint32 TimeFormatMilliseconds = 0;
    static constexpr qint32 TimeFormatSamples = 9;

    using QObject::QObject;

    virtual QString fileName() const = 0;
    virtual void setFileName(const QString &fileName) = 0;
    virtual bool notify() const = 0;
    virtual void setNotify(bool notify) = 0;
    virtual bool wait() const = 0;
    virtual void setWait(bool wait) = 0;
    virtual bool shareable() const = 0;
    virtual void setShareable(bool shareable) = 0;
    virtual qint32 timeFormat() const = 0;
    virtual void setTimeFormat(qint32 format) = 0;
    virtual qint16 updateInterval() const = 0;
    virtual void setUpdateInterval(qint16 milliseconds) = 0;

    // Length of the open file in the current time format; 0 when nothing is open.
    virtual qint32 length() const = 0;

    // "open" (also "Open"), "close", "play", "record", "save" or "stop".
    virtual void setCommand(const QString &command) = 0;
    virtual bool lastCommandSucceeded() const = 0;
    // Stretches of the last saved recording where the input delivered nothing
    // and silence stands in (a stalled or lost input, an overrun).
    virtual int gapsInLastSave() const { return 0; }

signals:
    // A play issued with Notify true has reached the end of the file.
    void Done(qint16 notifyCode);
    // Every UpdateInterval milliseconds while it is not 0.
    void StatusUpdate();
};

} // namespace media
