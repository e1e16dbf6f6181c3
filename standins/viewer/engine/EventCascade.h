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

// Kept by each eventOut: the number of the cascade it last sent in, zero before it ever sent.
// Cascades are numbered across the process, so a mark never matches another cascade's.
using SentMark = uint64_t;

class EventCascade {
public:
    // Starts the cascade of a new timestamp: every eventOut may send once more. Events still
    // queued from before are dropped.
    void Begin(double timestamp);
    double Timestamp() const { return m_timestamp; }
    bool IsRunning() const { return m_bRunning; }

    // An eventOut sends; mark is the one it keeps. False, and nothing is queued, when that
    // eventOut has already sent in this cascade (a loop through ROUTEs).
    bool Send(EventPort from, SentMark& mark) {
        if (mark == m_nCascade)
            return false;
        mark = m_nCascade;
        m_pending.push_back(from);
        return true;
    }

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
    // The eventOuts queued since the queue was last empty, delivered ones included.
    template <class Visit> void ForEachQueued(Visit&& visit) const {
        for (const EventPort& port : m_pending)
            visit(port);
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

    double m_timestamp = 0.0;
    bool m_bRunning = false;
    SentMark m_nCascade = 0;
    std::vector<EventPort> m_pending;
    size_t m_nNext = 0;
};

} // namespace standin
