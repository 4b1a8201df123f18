#pragma once

#include "conversion/variables.h"

#include <QObject>

namespace media {
class Clock;
class MediaDevice;
class OutputVolume;
} // namespace media

namespace conversion {

class Controls;

// The conversion run and the listening to its last result: what the buttons
// "Convertir", "Abandon", "Quitter" and "Ecouter" do, and what the two devices'
// events do. It owns the window's shared variables.
class Conversion : public QObject {
    Q_OBJECT
public:
    Conversion(Controls &controls, media::MediaDevice &mmControl1, media::MediaDevice &mmControl2,
               media::OutputVolume &volume, const media::Clock &clock, QObject *parent = nullptr);

    Variables &variables() { return m_vars; }
    const Variables &variables() const { return m_vars; }

    void convertirClick();   // SSCommand3
    void abandonClick();     // SSCommand5
    void quitterClick();     // SSCommand4
    void ecouterClick();     // SSCommand8
    void unload();           // Form1 closed, by any means

private:
    void sequencerStatusUpdate();
    void sequencerDone();
    void recorderStatusUpdate();

    void fichiersuivant();
    void prepenreg();
    void lireduree();
    void finDuTravail();
    void attente();
    void sauvewav();
    void arrettout();

    Variables m_vars;
    Controls &m_controls;
    media::MediaDevice &m_mmControl1;
    media::MediaDevice &m_mmControl2;
    media::OutputVolume &m_volume;
    const media::Clock &m_clock;
};

// Empties Label2, Label5 and Label3, in that order.
void effaceinfos(Controls &controls);

} // namespace conversion
