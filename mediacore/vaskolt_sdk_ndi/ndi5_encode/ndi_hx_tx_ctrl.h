// The NDI|HX output now lives in mediacore/outputs/ndi/.
#pragma once

#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"
