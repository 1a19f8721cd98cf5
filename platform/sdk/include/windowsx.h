// Message crackers for the coordinates packed into lParam. As on Windows, this header
// does not include windows.h: a source file includes that first.
#pragma once

#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
