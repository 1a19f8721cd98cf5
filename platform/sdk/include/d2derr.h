// Direct2D's error codes. The D2DERR_ codes with facility D2D live in winerror.h; the
// ones that alias other facilities' codes are here.
#pragma once

#include "winerror.h"

#ifndef D2DERR_UNSUPPORTED_PIXEL_FORMAT
// The same value as the imaging component's WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT.
#define D2DERR_UNSUPPORTED_PIXEL_FORMAT _HRESULT_TYPEDEF_(0x88982F80L)
#endif
#ifndef D2DERR_INSUFFICIENT_BUFFER
#define D2DERR_INSUFFICIENT_BUFFER HRESULT_FROM_WIN32(122L)
#endif
