// The events of one timestamp: a queue of the eventOuts that sent, delivered in the order they
// sent, in which each eventOut sends at most once, so a loop of ROUTEs ends. The value an
// eventOut sent is the one it holds: the queue keeps no copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

// An eventOut: a node and the index of the member that sends.
struct EventPort {
    void* pNode;
    size_t nField;

    bool operator==(const EventPort& other) const {
        return pNode == other.pNode && nField == other.nField;
    }
};

class EventCascade {
public:
    // Starts the cascade of a new timestamp: every eventOut may send once more. Events still
    // queued from before are dropped.
    void Begin(double timestamp);
    double Timestamp() const { return m_timestamp; }
    bool IsRunning() const { return m_bRunning; }

    // An eventOut sends. False, and nothing is queued, when that eventOut has already sent at
    // this timestamp (a loop through ROUTEs).
    bool Send(EventPort from);

    // Hands the queued eventOuts, oldest first, to deliver(from), which passes each one's value
    // along its ROUTEs and may send further events; they join the end of the queue.
    template <class Deliver> void Run(Deliver&& deliver) {
        RunningFlag running(m_bRunning);
        while (m_nNext < m_pending.size()) {
            const EventPort from = m_pending[m_nNext++]; // deliver may grow the queue
            deliver(from);
        }
        m_pending.clear();
        m_nNext = 0;
    }

private:
    class RunningFlag {
    public:
        explicit RunningFlag(bool& bFlag) : m_bFlag(bFlag) { m_bFlag = true; }
        RunningFlag(const RunningFlag&) = delete;
        RunningFlag& operator=(const RunningFlag&) = delete;
        ~RunningFlag() { m_bFlag = false; }

    private:
        bool& m_bFlag;
    };

    // The eventOuts that sent at this timestamp: an open-addressed table whose slots count as
    // empty unless they carry the current generation, so a new timestamp clears it at once.
    struct SentSlot {
        EventPort port;
        uint32_t nGeneration;
    };
    bool MarkSent(EventPort port);
    void GrowSentTable();

    double m_timestamp = 0.0;
    bool m_bRunning = false;
    std::vector<SentSlot> m_sent;
    size_t m_nSent = 0;
    uint32_t m_nGeneration = 1;
    std::vector<EventPort> m_pending;
    size_t m_nNext = 0;
};

} // namespace standin
