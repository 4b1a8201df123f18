#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace media {

// What a device is told to do, each by one name. A device takes a name in any
// case: the conversion opens the sequencer with "Open".
enum class DeviceCommand { Open, Close, Play, Record, Save, Stop };

struct DeviceCommandName {
    DeviceCommand command;
    QLatin1String name;
};

inline constexpr DeviceCommandName deviceCommandNames[] = {
    {DeviceCommand::Open, QLatin1String("open")}, {DeviceCommand::Close, QLatin1String("close")},
    {DeviceCommand::Play, QLatin1String("play")}, {DeviceCommand::Record, QLatin1String("record")},
    {DeviceCommand::Save, QLatin1String("save")}, {DeviceCommand::Stop, QLatin1String("stop")},
};

enum class Initial { Lower, Capital };

// The name to issue for `command`: "open", or "Open" with a capital initial.
inline QString commandName(DeviceCommand command, Initial initial = Initial::Lower)
{
    for (const DeviceCommandName &entry : deviceCommandNames) {
        if (entry.command != command)
            continue;
        QString name = entry.name;
        if (initial == Initial::Capital)
            name[0] = name[0].toUpper();
        return name;
    }
    return {};
}

// The command `name` stands for, in any case; none when no device knows it.
inline std::optional<DeviceCommand> commandNamed(QStringView name)
{
    for (const DeviceCommandName &entry : deviceCommandNames) {
        if (name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return entry.command;
    }
    return std::nullopt;
}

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

    // One of deviceCommandNames, in any case; any other name fails.
    virtual void setCommand(const QString &command) = 0;
    virtual bool lastCommandSucceeded() const = 0;
    // Stretches of the last saved recording where the input delivered nothing
    // and silence stands in (a stalled or lost input, an overrun).
    virtual int gapsInLastSave() const { return 0; }
    // The last saved recording heard nothing of what the synthesiser played.
    virtual bool lastSaveSilent() const { return false; }

signals:
    // A play issued with Notify true has reached the end of the file.
    void Done(qint16 notifyCode);
    // Every UpdateInterval milliseconds while it is not 0.
    void StatusUpdate();
};

} // namespace media
