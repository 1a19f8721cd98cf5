// OLE automation support of the MFC subset: COleObjectFactory is declared in afxwin.h,
// since the module state keeps the factory lists.
#pragma once

#include "afxwin.h"
