#pragma once
// The whole window layer in one include: forms, controls, menus, dialogs,
// canvas and bitmaps. None of these headers includes a Qt header.

#include "platform/vcl/classes.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/filectrl.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/grids.h"
#include "platform/vcl/htmlview.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_types.h"
