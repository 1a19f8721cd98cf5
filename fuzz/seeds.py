#!/usr/bin/env python3
"""Writes the map fuzzer's seed corpus (fuzz/corpus/) in the driver's byte layout.

Each seed is a short host session that reaches one area of the control: the ordinary
view changes, bad values of every kind, faults at each creation, mouse input, the window
lifecycle, cells, the protected drawing members, extreme client sizes, other messages.
The layout mirrors Session::Step in map_driver.cpp; keep the two in step.
"""
import os
import struct
import sys

# Actions (the first byte of each step).
CREATE, PAINT, ZOOM, CENTER, DEFAULT, BACK, GLASS, RELEASE, CALC, MOUSE_MSG, MOUSE_CALL, PARENT, \
    RESIZE, DESTROY_WINDOW, FAULT, CLEAR_FAULTS, CELLS, DRAW, INIT, NEW_CONTROL, MESSAGE, SHOW, \
    JOURNAL, POST = range(24)

# Navigation and the ruler style: action bytes 240 and up, the selector in the low bits.
VIEW_CENTER, ZOOM_AT, ZOOM_RECT, RULER_STYLE, RULER_FONT = range(240, 245)
# Defects, classes, their views and the cells: action bytes 245 to 254.
SET_DEFECTS, DEFECT_CLASS, HIT_TEST, IN_RECT, HIGHLIGHT, LAYER_VISIBLE, VIEW_MODE, LEGEND, \
    SET_CELLS, CONVERSIONS = range(245, 255)

# Special floats and ints, by their index in the driver's tables.
F = dict(zero=0, negzero=1, one=2, minus_one=3, half=4, default_zoom=5, two=6, ten=7, p300=8,
         w1500=9, h1300=10, nan=11, inf=12, neginf=13, fmax=14, negfmax=15, fmin=16, denorm=17,
         tiny=18, million=19, huge=20, neghuge=21, two31=22, negtwo31=23, k64=24, k16=25,
         k4097=26, minuscule=27, hundredth=28, minus300=29, thousandth=30, hundred=31)
I = dict(zero=0, one=1, two=2, three=3, four=4, minus_one=5, int_min=6, int_max=7, s16max=8,
         s16over=9, u16max=10, u16over=11, s16min=12, s16under=13, five=14, hundred=15)
SIZE = dict(empty=0, one=1, one_by_zero=2, zero_by_one=3, two=4, odd=5, small=6, soak=7,
            tall=8, wide=9, ordinary=10, large=11, wide4097=12, wide4100=13, wide16384=14,
            wide16385=15, tall16385=16, wide40000=17)
OPS = ["CoInitialize", "CoCreateInstance", "D2D1CreateFactory", "DWriteCreateFactory",
       "CreateHwndRenderTarget", "GetClientRect", "CreateCompatibleRenderTarget",
       "CreateSolidColorBrush", "CreateTextFormat", "CreateTextLayout", "SetTextAlignment",
       "CreatePathGeometry", "Open", "Close", "EndDraw", "GetBitmap", "MultiByteToWideChar",
       "BeginPaint", "EndPaint", "InvalidateRect", "SendMessageA", "CreateWindowExA",
       "SetWindowsHookExA", "CallWindowProcA", "DefWindowProcA", "UpdateWindow", "DestroyWindow",
       "PtInRect", "SetWindowLongPtrA", "CallNextHookEx", "Resize"]
E_FAIL, E_OUTOFMEMORY, E_INVALIDARG, RECREATE_TARGET, CHANGED_MODE = range(5)
GLASS_FIELDS = dict(id=0, name=1, line_color=2, fill_color=3, line_width=4, line_opacity=5,
                    fill_opacity=6, left=7, top=8, right=9, bottom=10, origin=11, mark=12,
                    width=13, height=14, pitch_x=15, pitch_y=16, ruler_width=17, mark_size=18,
                    mark_color=19, reset=20)


def f(name):
    return bytes([F[name]])


def raw_float(value):
    return bytes([0xFF]) + struct.pack(">f", value)


def i(name):
    return bytes([I[name]])


def u32(value):
    return struct.pack(">I", value & 0xFFFFFFFF)


def op(action, *args):
    return bytes([action]) + b"".join(args)


def create(size="ordinary", other_parent=False):
    return op(CREATE, bytes([SIZE[size], 1 if other_parent else 0]))


def paint(how=0):
    return op(PAINT, bytes([how]))


def glass(field, value=b""):
    return op(GLASS, bytes([GLASS_FIELDS[field]]), value)


def fault(name, nth=1, result=E_FAIL):
    return op(FAULT, bytes([OPS.index(name), nth, result]))


def mouse(kind, x, y, flags=1, sign_extend=False):
    lparam = ((y & 0xFFFF) << 16) | (x & 0xFFFF)
    return op(MOUSE_MSG, bytes([kind]), u32(flags), u32(lparam), bytes([1 if sign_extend else 0]))


SEEDS = {
    "view_changes": create() + paint() + op(ZOOM, f("half")) + paint() +
    op(CENTER, i("five"), i("minus_one")) + paint(1) + op(DEFAULT) + paint(2) +
    op(BACK, u32(0xFF102030)) + paint(3) + glass("origin", i("three")) + op(RELEASE) + paint(4),
    "navigation": create("ordinary") + paint() + op(RULER_STYLE, i("one")) + paint() +
    op(VIEW_CENTER, f("zero"), f("p300")) + paint() + op(ZOOM_AT, f("two"), i("hundred"), i("five")) +
    paint() + op(ZOOM_RECT, f("zero"), f("zero"), f("p300"), f("ten")) + paint() +
    op(ZOOM_AT, f("nan"), i("one"), i("one")) + op(ZOOM_AT, f("huge"), i("int_max"), i("int_min")) +
    op(VIEW_CENTER, f("inf"), f("nan")) + op(ZOOM_RECT, f("nan"), f("zero"), f("inf"), f("one")) +
    op(RULER_FONT, f("huge")) + paint() + op(RULER_FONT, f("minuscule")) + paint() +
    op(RULER_FONT, f("nan")) + op(RESIZE, bytes([SIZE["small"]])) + paint() +
    op(ZOOM_AT, f("minuscule"), i("zero"), i("zero")) + paint() + op(DEFAULT) + paint() +
    glass("origin", i("three")) + op(VIEW_CENTER, f("neghuge"), f("huge")) + paint() +
    op(RULER_STYLE, i("int_min")) + op(RULER_STYLE, i("zero")) + paint(),
    "defects": create("ordinary") + paint() +
    op(SET_DEFECTS, bytes([4]), f("p300"), f("h1300"), b"\x01", f("ten"), f("two"), i("one"),
       f("nan"), f("zero"), b"\x00", i("two"), f("inf"), f("one"), b"\x01", f("huge"), f("nan"),
       i("int_max"), f("w1500"), f("p300"), b"\x00", i("three")) + paint() +
    op(DEFECT_CLASS, i("one"), u32(0x00FF0000), f("half"), i("three"), f("huge"), b"\x01") +
    paint() + op(HIT_TEST, i("hundred"), i("hundred"), i("int_max")) +
    op(IN_RECT, f("inf"), f("neginf"), f("zero"), f("nan")) + op(HIGHLIGHT, i("two")) + paint() +
    op(VIEW_MODE, i("one")) + op(LEGEND, b"\x01") + paint() + op(LAYER_VISIBLE, i("two"), b"\x00") +
    paint() + op(SET_CELLS, b"\x02", f("zero"), f("zero"), f("p300"), f("p300"), f("nan"),
                 f("inf"), f("neghuge"), f("huge")) + paint() + op(CONVERSIONS, i("five"), i("one")) +
    op(ZOOM, f("zero")) + paint() + op(SET_DEFECTS, bytes([1]), f("half"), f("half"), b"\x00", i("zero")) + paint() +
    op(RESIZE, bytes([SIZE["small"]])) + paint(),
    "bad_zoom": create("ordinary") + paint() + b"".join(
        op(ZOOM, f(z)) + paint() for z in
        ["nan", "inf", "neginf", "zero", "negzero", "minus_one", "huge", "minuscule", "fmax",
         "denorm", "default_zoom"]),
    "bad_glass":
    create("ordinary") + paint() +
    glass("width", f("zero")) + op(RELEASE) + paint() +
    glass("height", f("nan")) + op(RELEASE) + paint() +
    glass("pitch_x", f("zero")) + glass("pitch_y", f("nan")) + op(RELEASE) + paint() +
    glass("pitch_x", f("minus300")) + glass("pitch_y", f("inf")) + op(RELEASE) + paint() +
    glass("ruler_width", f("nan")) + glass("line_width", f("inf")) + op(RELEASE) + paint() +
    glass("line_opacity", f("nan")) + glass("fill_opacity", f("minus_one")) + op(RELEASE) + paint() +
    glass("mark_size", f("inf")) + glass("mark", i("int_min")) + op(RELEASE) + paint() +
    glass("left", f("nan")) + glass("right", f("huge")) + op(RELEASE) + paint() +
    glass("origin", i("int_max")) + glass("width", f("two31")) + op(RELEASE) + paint() +
    glass("reset") + glass("name", bytes([5]) + b"plate") + op(RELEASE) + paint(),
    # Ruler pitches tiny against the view: crowded rulers, zooms that put the labels' glyphs
    # far beyond the client, a plate smaller than its own labels, and a device that stays
    # lost under a message pump.
    "crowded_rulers":
    create("ordinary") + paint() +
    glass("pitch_x", f("thousandth")) + glass("pitch_y", f("thousandth")) + op(RELEASE) +
    paint() + op(ZOOM, f("huge")) + paint() + op(ZOOM, f("million")) + paint() +
    op(ZOOM, f("default_zoom")) + glass("width", f("minuscule")) +
    glass("height", f("minuscule")) + glass("pitch_x", f("minuscule")) + op(RELEASE) + paint() +
    glass("width", f("million")) + glass("pitch_x", f("one")) + op(RELEASE) + paint() +
    fault("EndDraw", 0, RECREATE_TARGET) + paint(4) + paint(4) + op(CLEAR_FAULTS) + paint(1),
    "faults_in_paint": create("ordinary") +
    fault("CreateSolidColorBrush", 1) + paint() + op(RELEASE) +
    fault("CreateCompatibleRenderTarget", 2) + paint() + op(RELEASE) +
    fault("CreateTextLayout", 3) + paint() + op(RELEASE) +
    fault("CreatePathGeometry", 1) + paint() + op(RELEASE) +
    fault("Open", 1) + paint() + op(RELEASE) +
    fault("CreateTextFormat", 1) + paint() + op(RELEASE) +
    fault("EndDraw", 3, RECREATE_TARGET) + paint() + paint(4) +
    fault("GetBitmap", 1) + paint() + op(RELEASE) +
    fault("BeginPaint", 1) + paint(1) + op(CLEAR_FAULTS) + paint(1),
    "faults_at_creation": fault("CreateHwndRenderTarget", 1) + create("small") + paint() +
    op(DESTROY_WINDOW) + fault("GetClientRect", 1) + create("small") + paint() +
    op(NEW_CONTROL, bytes([1])) + create("small") + paint() +
    fault("DWriteCreateFactory", 1) + op(NEW_CONTROL, bytes([0x81])) + create("small") + paint() +
    fault("D2D1CreateFactory", 1) + op(NEW_CONTROL, bytes([1])) + create("small") + paint() +
    fault("CoInitialize", 1, CHANGED_MODE) + op(NEW_CONTROL, bytes([1])) + create("small") +
    paint(),
    "every_call_fails": create("small") + fault("CreateSolidColorBrush", 0) + paint() +
    op(RELEASE) + paint() + op(CLEAR_FAULTS) + op(RELEASE) + paint() +
    fault("EndDraw", 0, RECREATE_TARGET) + paint(1) + paint(4) + op(CLEAR_FAULTS) + paint(4),
    "mouse": op(PARENT, bytes([1])) + create("ordinary") +
    mouse(0, 10, 20) + mouse(1, 299, 199) + mouse(2, 300, 10) + mouse(2, 0x7FFF, 0x7FFF) +
    mouse(2, 0x8000, 0x8000, sign_extend=True) + mouse(2, 0xFFFF, 0xFFFF) +
    op(MOUSE_CALL, bytes([2]), u32(0), i("int_max"), i("int_min")) +
    op(MOUSE_CALL, bytes([0]), u32(1), i("u16over"), i("s16under")) +
    op(PARENT, bytes([3])) + mouse(0, 5, 5) + op(PARENT, bytes([4])) + mouse(1, 5, 5) +
    op(PARENT, bytes([0])) + mouse(2, 5, 5) + op(PARENT, bytes([2])) + mouse(2, 5, 5),
    "lifecycle": create("small") + paint() + op(DESTROY_WINDOW) + create("ordinary") + paint() +
    op(INIT) + paint(1) + op(RESIZE, bytes([SIZE["large"]])) + paint(1) +
    op(NEW_CONTROL, bytes([0x81])) + create("soak", True) + paint() +
    op(NEW_CONTROL, bytes([0x02])) + create("small") + op(INIT) + paint(5),
    "cells": create("ordinary") +
    op(CELLS, bytes([0, 7]), f("nan")) + op(CELLS, bytes([0, 9]), f("huge")) +
    op(CELLS, bytes([0, 4]), f("inf")) + op(CELLS, bytes([0, 6]), f("nan")) +
    op(CELLS, bytes([3, 1, 8]), f("neghuge")) + op(CELLS, bytes([4])) + paint() +
    op(CELLS, bytes([2])) + op(CELLS, bytes([4])) + paint() + op(CELLS, bytes([1])) + paint(),
    "protected_calls": create("ordinary") + paint() +
    op(DRAW, bytes([0, 0, 4]), f("nan"), bytes([7]), f("huge"), f("zero")) +
    op(DRAW, bytes([1, 0]), f("zero"), f("zero")) +
    op(DRAW, bytes([1, 1]), f("one"), f("zero"), f("zero"), f("one"), f("nan"), f("zero"),
       f("half"), f("half")) +
    op(DRAW, bytes([2, 0]), f("inf"), f("nan")) + op(DRAW, bytes([3, 0])) +
    op(DRAW, bytes([4, 0])) + op(DRAW, bytes([5, 0])) +
    op(DRAW, bytes([6, 0]), f("nan"), f("zero"), f("huge"), f("neghuge")) +
    op(DRAW, bytes([7, 0]), f("zero"), f("zero"), f("zero"), f("zero")) +
    op(DRAW, bytes([8, 0]), f("one"), f("one"), f("ten"), f("ten"), bytes([1])) +
    op(CALC, f("zero"), f("nan"), f("inf"), f("zero"), f("neghuge"), f("huge")),
    "client_sizes": b"".join(
        create(size) + paint() + op(ZOOM, f("half")) + paint() + op(DESTROY_WINDOW)
        for size in ["empty", "one", "one_by_zero", "zero_by_one", "two", "odd", "wide4097",
                     "wide4100", "wide16384", "wide16385", "tall16385", "wide40000", "ordinary"]),
    "messages": create("small") + b"".join(
        op(MESSAGE, bytes([k]), u32(0x12345678), u32(0x00100010)) if k != 2 else
        op(MESSAGE, bytes([k]), u32(0x00100010)) for k in range(14) if k != 9) +
    op(SHOW, bytes([0])) + paint() + op(SHOW, bytes([1])) + op(POST) + paint(4) +
    op(JOURNAL, bytes([1])) + op(ZOOM, f("nan")) + paint() + op(JOURNAL, bytes([0])) +
    op(MESSAGE, bytes([9]), u32(0), u32(0)) + paint(),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    print(f"wrote {len(SEEDS)} seeds to {folder}", file=sys.stderr)


if __name__ == "__main__":
    main()
