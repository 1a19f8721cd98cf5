// Test seams of the platform layer: a journal of platform calls, fault injection,
// live-object counts and COM apartment counts (and, for tests, the names of frame capture).
// Tests and benchmarks use these; the control never does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include <d2d1.h>

#include <platform/capture.h>

namespace platform::testing {

// One platform operation as the journal recorded it.
struct Call {
    std::string op;     // operation name: "CreateSolidColorBrush", "DrawLine", "Release" ...
    const void* object; // the interface or window the call was made on; null for free functions
    long result;        // HRESULT, BOOL or LRESULT of the call; 0 for void operations
    std::vector<double>
        values;       // numeric arguments in declaration order (each op documents its own)
    std::string text; // other arguments, "name=value" pairs separated by spaces
};

// Recording. StartJournal clears the journal and starts recording on every thread.
void StartJournal();
void StopJournal();
void ClearJournal();
std::vector<Call> Journal();
// The operation names of the journal in order, handy for call-order comparisons.
std::vector<std::string> JournalOps();

// Fault injection. After FailCall(op, nth, hr), the nth call of `op` from now on fails with
// `hr` (once); nth 0 makes every call fail until ClearFaults. Operations that report BOOL
// or a handle fail in their own way (FALSE, NULL) and ignore `hr`'s value.
void FailCall(const char* operation, int nth, long hr);
void ClearFaults();
// How many times `operation` was called since the last ResetCallCounts (counted always,
// with or without the journal); only operations that can fail are counted.
long CallCount(const char* operation);
void ResetCallCounts();
// The drawing calls that make most of a frame's work (DrawLine, DrawTextLayout) made in
// this process so far, for a caller that budgets them.
long DrawingCallCount();

// Drawing that stops at a moment, for a caller that budgets the time of a paint (the
// fuzzer): from `moment` on, until ClearDrawingStop, DrawLine and DrawTextLayout put no
// pixels (they are counted and journaled as ever, and a target's errors are the same), and
// CreateTextLayout fails with E_OUTOFMEMORY, as it may when memory is short. A paint that
// draws thousands of lines and labels then ends soon after the moment, through the same
// calls of the control.
void StopDrawingAt(std::chrono::steady_clock::time_point moment);
void ClearDrawingStop();
// The calls (lines, labels and layouts) the stop passed over in this process so far.
long StoppedCallCount();

// Live objects made by the platform layer, in total or by interface name
// ("ID2D1SolidColorBrush", "IDWriteTextLayout", "IWICImagingFactory" ...).
long LiveObjectCount();
long LiveObjectCount(const char* interfaceName);

// COM apartment of the calling thread: how many CoInitialize/CoInitializeEx calls that
// succeeded are not yet balanced by CoUninitialize.
int ComInitCount();

// Render targets made from now on (window and compatible targets) start in the aliased
// antialias mode instead of Direct2D's per-primitive one, until called with false: for the
// branches of code that sets the mode it needs whatever a target starts with.
void StartTargetsAliased(bool aliased);

// Bitmap render targets made from now on keep their pixels in one surface, until called
// with false, instead of in tiles that cost what they hold: the reference that tiles must
// match pixel for pixel.
void StoreTargetsFlat(bool flat);

// Window render targets made from now on paint a Clear of the whole target at once, until
// called with false, instead of when the frame next draws (where a layer composed over all
// of it writes each pixel once): the reference the waiting Clear must match pixel for pixel.
void PaintClearsAtOnce(bool atOnce);

// Opaque bitmaps drawn one to one onto whole pixels are composed by cairo from now on, until
// called with false, instead of copied row by row: the reference the copy must match pixel
// for pixel. OpaqueBitmapCopies counts the draws copied in this process so far.
void ComposeOpaqueBitmaps(bool compose);
long OpaqueBitmapCopies();

// How a bitmap holds its pixels: in tiles (how many of each kind), or in one surface.
struct BitmapStorage {
    bool tiled = false;
    int pixelTiles = 0;   // tiles with pixels of their own
    int uniformTiles = 0; // tiles of one colour, without pixels
    int emptyTiles = 0;   // transparent tiles, without pixels
    long pixelsHeld = 0;  // pixels the pixel tiles hold for what was drawn on them
    bool readWhole = false; // tiled, and also copied whole into one surface to be read
};
BitmapStorage DescribeBitmap(ID2D1Bitmap* bitmap);

// Every pixel of a bitmap of this platform as it holds it (premultiplied B8G8R8A8 words,
// row-major, that is 0xAARRGGBB premultiplied); false for a bitmap of another
// implementation or without the memory for the copy.
bool ReadBitmap(ID2D1Bitmap* bitmap, std::vector<uint32_t>& pixels, int& width, int& height);

// Frame capture and PNG files, from the platform's capture part (<platform/capture.h>),
// under the names tests have always used.
using capture::CaptureWindow;
using capture::Image;
using capture::ReadPng;
using capture::WritePng;

} // namespace platform::testing
