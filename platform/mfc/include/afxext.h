// Extensions of the MFC subset. Everything a host of this code base uses from here is
// declared in afxwin.h; the header exists so that hosts that include it build unchanged.
#pragma once

#include "afxwin.h"
