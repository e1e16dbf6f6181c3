#include "MediaClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "LocalFiles.h"
#include "ModelUrls.h"

namespace standin {

namespace {

// The header bytes read: enough for the chunks before a WAV file's data or an AVI file's main
// header as writers lay them out.
constexpr size_t kHeaderBytes = 64 * 1024;

uint32_t LittleEndian32(std::string_view bytes, size_t nAt) {
    uint32_t value = 0;
    for (size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[nAt + i]);
    return value;
}

// The chunks of a RIFF list from nBegin: each id, where its data starts and the size its
// header gives (which may run past the bytes read). visit returns false to stop.
template <class Visit> void ForEachChunk(std::string_view bytes, size_t nBegin, Visit&& visit) {
    for (size_t nAt = nBegin; nAt + 8 <= bytes.size();) {
        const uint32_t nSize = LittleEndian32(bytes, nAt + 4);
        if (!visit(bytes.substr(nAt, 4), nAt + 8, nSize))
            return;
        nAt += 8 + static_cast<size_t>(nSize) + (nSize & 1); // chunks are padded to even sizes
    }
}

// WAV: the data chunk's bytes over the format's bytes a second.
std::optional<double> WaveDuration(std::string_view bytes, uint64_t nFileSize) {
    uint32_t nBytesPerSecond = 0;
    std::optional<double> duration;
    ForEachChunk(bytes, 12, [&](std::string_view id, size_t nData, uint32_t nSize) {
        if (id == "fmt " && nSize >= 12 && nData + 12 <= bytes.size())
            nBytesPerSecond = LittleEndian32(bytes, nData + 8);
        if (id != "data")
            return true;
        // A writer that streamed the file may leave the size open: the file's end bounds it.
        const uint64_t nLeft = nFileSize > nData ? nFileSize - nData : 0;
        const uint64_t nDataBytes = std::min<uint64_t>(nSize, nLeft);
        if (nBytesPerSecond > 0)
            duration = static_cast<double>(nDataBytes) / nBytesPerSecond;
        return false;
    });
    return duration;
}

// AVI: the main header's frames times microseconds a frame, in the header list.
std::optional<double> MovieDuration(std::string_view bytes) {
    std::optional<double> duration;
    ForEachChunk(bytes, 12, [&](std::string_view id, size_t nData, uint32_t) {
        if (id != "LIST" || nData + 4 > bytes.size() || bytes.substr(nData, 4) != "hdrl")
            return true;
        ForEachChunk(bytes, nData + 4, [&](std::string_view inner, size_t nInner, uint32_t nSize) {
            if (inner == "avih" && nSize >= 20 && nInner + 20 <= bytes.size())
                duration = static_cast<double>(LittleEndian32(bytes, nInner)) * 1e-6 *
                           LittleEndian32(bytes, nInner + 16);
            return inner != "avih";
        });
        return false;
    });
    return duration;
}

} // namespace

double MediaDuration(const std::vector<std::wstring>& urls, const std::wstring& baseFolder) {
    for (const std::wstring& url : urls) {
        const std::wstring path = LocalPathOfUrl(url, baseFolder);
        std::string bytes;
        uint64_t nFileSize = 0;
        if (path.empty() ||
            ReadLocalFileStart(path, kHeaderBytes, bytes, nFileSize) != FileRead::Ok)
            continue;
        std::optional<double> duration;
        if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0) {
            const std::string_view form = std::string_view(bytes).substr(8, 4);
            duration = form == "WAVE"   ? WaveDuration(bytes, nFileSize)
                       : form == "AVI " ? MovieDuration(bytes)
                                        : std::nullopt;
        }
        return duration && std::isfinite(*duration) ? *duration : -1.0;
    }
    return -1.0;
}

TimeSensorSettings MediaClock::ClockSettings(const MediaSettings& settings) const {
    TimeSensorSettings clock;
    clock.bLoop = settings.bLoop;
    clock.startTime = settings.startTime;
    clock.stopTime = settings.stopTime;
    // One cycle plays the whole file at the rate (backwards for a negative speed); without a
    // length, or at a rate of 0, the clock never starts.
    const double rate = std::fabs(settings.rate);
    clock.cycleInterval = m_duration > 0 && rate > 0 ? m_duration / rate : -1.0;
    return clock;
}

bool MediaClock::Accepts(TimeSensorSetting setting, const MediaSettings& settings) const {
    return m_clock.Accepts(setting, ClockSettings(settings));
}

MediaEvents MediaClock::Advance(const MediaSettings& settings, double now) {
    MediaEvents events;
    static const std::vector<std::wstring> kNone;
    const std::vector<std::wstring>& urls = settings.pUrls ? *settings.pUrls : kNone;
    if (!m_urls || *m_urls != urls) {
        m_urls = urls;
        m_duration = MediaDuration(urls, m_baseFolder);
        if (m_sentDuration != m_duration)
            events.duration = m_sentDuration = m_duration;
    }
    events.isActive = m_clock.Advance(ClockSettings(settings), now).isActive;
    return events;
}

} // namespace standin
