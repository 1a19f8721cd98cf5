// Message crackers for the coordinates packed into lParam.
#pragma once

#include "windows.h"
