#pragma once

#include "media/system/enginedevice.h"
#include "media/system/inputmode.h"
#include "media/wav/savefile.h"
#include "media/wav/wavformat.h"

#include <chrono>
#include <memory>

namespace media {

class SoundInput;
class WavSource;
class WavSpool;

// The recorder (MMControl2): records the engine's input in the format of a WAV
// file, saves the recording, and plays WAV files.
//
// The input is the synthesiser's mix, or in the sound-card mode the default
// recording input, opened with the template so that it is already capturing
// when "record" comes, and closed at the recording's "stop" or "close"
// ("record" fails when there is none). In that mode "save" waits, at most
// maxTailWait, for the input to bring back the end of what was played.
//
// "open" takes FileName's format (channels, 8 or 16 bits, rate) and content; it
// fails on a device already open. "record" records the input from the next
// block on until "stop" or "close"; a later "record" goes on adding to the same
// recording. "save" writes everything recorded so far to FileName, replacing it
// atomically; with nothing recorded it writes nothing and fails. "close" drops
// an unsaved recording. "play" plays the open file to the sound output at the
// wave volume. The length is the recording's once there is one, otherwise the
// open file's, in milliseconds or in samples of its rate.
class Recorder final : public EngineDevice {
    Q_OBJECT
public:
    explicit Recorder(AudioEngine &engine, InputMode input = InputMode::Synthesizer, QObject *parent = nullptr);
    ~Recorder() override;

    qint32 length() const override;
    int gapsInLastSave() const override { return m_gapsInLastSave; }
    bool lastSaveSilent() const override { return m_lastSaveSilent; }

    static constexpr std::chrono::milliseconds maxTailWait{2000};

    // Where "save" writes from the next "record" of a new recording on.
    void setSaveFiles(SaveFileFactory files) { m_saveFiles = std::move(files); }
    // The folder a new recording is kept in until it is saved: the results'
    // own, so that a recording needs no room elsewhere (the temporary folder
    // until told).
    void setRecordingFolder(const QString &folder) { m_recordingFolder = folder; }

protected:
    bool run(Command command) override;
    void playbackFinished() override;
    bool isOpen() const override { return m_open; }

private:
    enum class Activity { Idle, Recording, Playing };

    bool open();
    bool record();
    bool play();
    bool save();
    void stop();
    void close();

    const InputMode m_input;
    bool m_open = false;
    QString m_path;
    WavFileInfo m_info;
    std::shared_ptr<WavSource> m_source; // null once played to its end
    std::shared_ptr<WavSpool> m_spool;
    std::shared_ptr<SoundInput> m_cardInput; // opened, not yet recording
    int m_gapsInLastSave = 0;
    bool m_lastSaveSilent = false;
    Activity m_activity = Activity::Idle;
    SaveFileFactory m_saveFiles = openSaveFile;
    QString m_recordingFolder;
};

} // namespace media
