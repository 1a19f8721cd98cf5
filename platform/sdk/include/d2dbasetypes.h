// The colour value type of Direct2D.
#pragma once

#include "dcommon.h"

#ifndef D3DCOLORVALUE_DEFINED
typedef struct D3DCOLORVALUE {
    FLOAT r;
    FLOAT g;
    FLOAT b;
    FLOAT a;
} D3DCOLORVALUE;
#define D3DCOLORVALUE_DEFINED
#endif

typedef D3DCOLORVALUE D2D_COLOR_F;
