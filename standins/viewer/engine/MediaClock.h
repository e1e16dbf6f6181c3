// AudioClip and MovieTexture as time-dependent nodes. Nothing is played or shown, but each runs
// its clock as a TimeSensor does, one cycle being the length of its sound or movie at its pitch
// or speed, so that worlds routing from isActive and duration_changed work. The length is read
// from the header of a local file: WAV (RIFF WAVE) and AVI (RIFF AVI); -1 for anything else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TimeSensor.h"

namespace standin {

// The length in seconds of the sound or movie in the first of the urls that names a local file
// that opens (relative ones taken from baseFolder), from its header; -1 when there is no such
// file or its header gives no length.
double MediaDuration(const std::vector<std::wstring>& urls, const std::wstring& baseFolder);

// The node's fields as they stand; rate is the AudioClip's pitch or the MovieTexture's speed.
struct MediaSettings {
    bool bLoop = false;
    double rate = 1.0;
    double startTime = 0.0;
    double stopTime = 0.0;
    const std::vector<std::wstring>* pUrls = nullptr;
};

struct MediaEvents {
    std::optional<double> duration; // duration_changed
    std::optional<bool> isActive;
};

class MediaClock {
public:
    // The folder the node's relative urls start from, once the model holding it is built.
    void SetBaseFolder(std::wstring folder) {
        m_baseFolder = std::move(folder);
        m_bFolderKnown = true;
    }
    bool FolderKnown() const { return m_bFolderKnown; }

    // Whether a set_ event may change the setting now (startTime, and pitch or speed as the
    // cycle's length, are fixed while it runs).
    bool Accepts(TimeSensorSetting setting, const MediaSettings& settings) const;

    // The events of the frame at time now: duration_changed at the first frame and whenever the
    // urls give another length (read again only when they change), and isActive as the clock
    // starts or stops.
    MediaEvents Advance(const MediaSettings& settings, double now);

private:
    TimeSensorSettings ClockSettings(const MediaSettings& settings) const;

    TimeSensorClock m_clock;
    std::wstring m_baseFolder;
    bool m_bFolderKnown = false;
    std::optional<std::vector<std::wstring>> m_urls; // as last read
    double m_duration = -1.0;
    std::optional<double> m_sentDuration;
};

} // namespace standin
