// The map fuzzer's driver: plays one input as a sequence of host actions on the control.
//
// Each action starts with one byte that picks it; the bytes after it give its arguments.
// The actions are what a host can do: construct and destroy control objects, create,
// resize and destroy the control's window, paint it in every way a window gets painted,
// call the public setters and the protected members (through a derived class), hand it
// glass records and cells with any field values, send it mouse and other window messages,
// change the parent window, and make platform calls fail (fault injection). At the end
// everything is destroyed and the platform's live objects and COM apartment count must be
// back where they were.
//
// The byte layout is documented in map_driver.cpp next to each action; seeds.py writes
// the seed corpus with the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gdm_fuzz {

struct RunResult {
    long liveBefore = 0;
    long liveAfter = 0;
    int comBefore = 0;
    int comAfter = 0;
    int actions = 0;         // actions played
    int paints = 0;          // paints and direct drawing calls made
    int paintsLeftOut = 0;   // paints the input asked for once its time was spent
    double overtimeMilliseconds = 0; // painting time past the input's time for painting
    long callsStopped = 0;   // lines, labels and layouts passed over past its time

    bool Clean() const { return liveBefore == liveAfter && comBefore == comAfter; }
};

// What one input may spend on painting: once its paints have taken this many milliseconds
// (0: no bound), it paints no more, as once it has made its budget of drawing calls, and a
// paint under way when the time runs out draws no more lines and labels. With free paints,
// its first paint and the first after it hands over a glass record (twice an input at
// most) are made in full all the same, so that an input that reaches a crowded view draws
// it.
struct Budget {
    double paintMilliseconds = 0;
    bool freePaints = true;
};

// How much of a run's time may go past its inputs' time for painting. The inputs that
// reach crowded views hand over new glass records again and again, and their paints in
// full (half a second or more each under the sanitizers) took nine tenths of a run. An
// input gets its free paints while the overtime of the inputs before it is at most `share`
// of their whole time and `creditMilliseconds` more. The credit is for the start of a run,
// where the seeds' own overtimes would otherwise leave the crowded seed without its free
// paints, so that a run's first crowded views are drawn in full.
class FreePaintRation {
public:
    FreePaintRation(double share, double creditMilliseconds)
        : m_share(share), m_creditMilliseconds(creditMilliseconds) {}

    // The budget of the next input, with or without its free paints.
    Budget Next(const Budget& budget) const;
    // Counts an input's whole time and its overtime.
    void Count(double inputMilliseconds, const RunResult& result);

private:
    double m_share;
    double m_creditMilliseconds;
    double m_inputMilliseconds = 0;
    double m_overtimeMilliseconds = 0;
};

// Plays one input to its end (or to the action limit) and tears everything down. With a
// trace, appends one line per action saying what was done.
RunResult RunInput(const uint8_t* data, size_t size, std::string* trace = nullptr,
                   const Budget& budget = Budget());

} // namespace gdm_fuzz
