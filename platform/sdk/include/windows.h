// The Win32 subset of this platform layer, under the header name hosts include.
#pragma once

#include "minwindef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "winuser.h"
#include "winnls.h"
#include "unknwn.h"
#include "objbase.h"
